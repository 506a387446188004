// A point event: the point joins the lower and upper boundary of every chain whose band it
// falls in, and every boundary point it hides is closed into a triangle.
#include "fill/sweep.h"

namespace outline2d {

namespace {

inline float SideOfChain(const ChainList& chains, int32_t i, Point2 p) {
  const SweepChain& chain = ChainAt(chains, i);
  return WithTolerance(Orient(chain.from, chain.to, p));
}

// The last chain that the point lies strictly above, or -1: a search by halves of l..h that has
// found `found` so far.
int32_t LastChainBelow(const ChainList& chains, Point2 p, int32_t l, int32_t h, int32_t found) {
  while (l <= h) {
    const int32_t mid = (l + h) >> 1;
    if (SideOfChain(chains, mid, p) < 0.0f) {
      found = mid;
      l = mid + 1;
    } else {
      h = mid - 1;
    }
  }
  return found;
}

// The first chain that the point lies strictly below, or the chain count; as above.
int32_t FirstChainAbove(const ChainList& chains, Point2 p, int32_t l, int32_t h, int32_t found) {
  while (l <= h) {
    const int32_t mid = (l + h) >> 1;
    if (SideOfChain(chains, mid, p) > 0.0f) {
      found = mid;
      h = mid - 1;
    } else {
      l = mid + 1;
    }
  }
  return found;
}

inline void PopId(TessWorkspace* workspace, IdList* list) {
  IdNode* nodes = workspace->nodes.at;
  const int32_t node = list->top;
  list->top = nodes[node].next;
  list->count -= 1;
  nodes[node].next = workspace->freeNode;
  workspace->freeNode = node;
}

// Drops the boundary's last id while the point turns the wrong way from it (strictly: collinear
// points stay), closing a triangle for each, then appends the point. The lower boundary drops
// on a right turn, the upper one on a left turn; the two emit their corners mirrored. Inline,
// since most points pop nothing and the call would cost more than the test.
template <bool kLower>
[[gnu::always_inline]] inline bool ExtendBoundary(TessWorkspace* workspace, IdList* list, Point2 p,
                                                  int32_t pointId) {
  const IdNode* nodes = workspace->nodes.at;
  const Point2* points = workspace->points;
  while (list->count > 1) {
    const int32_t last = nodes[list->top].id;
    const int32_t before = nodes[nodes[list->top].next].id;
    const float t = WithTolerance(Orient(points[before], points[last], p));
    if (kLower ? !(t > 0.0f) : !(t < 0.0f)) break;
    const bool emitted = kLower ? EmitTriangle(workspace, last, before, pointId)
                                : EmitTriangle(workspace, before, last, pointId);
    if (!emitted) return false;
    PopId(workspace, list);
  }
  if (list->count + 1 > workspace->chainCapacity) return false;
  return PushId(workspace, list, pointId);
}

}  // namespace

void ReleaseList(TessWorkspace* workspace, IdList* list) {
  while (list->count > 0) PopId(workspace, list);
  list->top = -1;
}

namespace {

// Both searches: they probe the same chains and move the same way until a chain has the point
// on its line (or NaN), so they run as one until then.
void ChainsAround(const ChainList& chains, Point2 p, int32_t* below, int32_t* above) {
  int32_t l = 0, h = chains.count - 1;
  *below = -1;
  *above = chains.count;
  while (l <= h) {
    const int32_t mid = (l + h) >> 1;
    const float t = SideOfChain(chains, mid, p);
    if (t < 0.0f) {
      *below = mid;
      l = mid + 1;
    } else if (t > 0.0f) {
      *above = mid;
      h = mid - 1;
    } else {
      *below = LastChainBelow(chains, p, l, mid - 1, *below);
      *above = FirstChainAbove(chains, p, mid + 1, h, *above);
      return;
    }
  }
}

}  // namespace

bool InsertPoint(TessWorkspace* workspace, const ChainList& chains, Point2 p, int32_t pointId) {
  if (chains.count == 0) return false;
  int32_t below, above;
  ChainsAround(chains, p, &below, &above);
  if (below < 0) return false;
  for (int32_t c = below; c < above; ++c) {
    SweepChain& chain = ChainAt(chains, c);
    if (!ExtendBoundary<true>(workspace, &chain.lowerList, p, pointId)) return false;
    if (!ExtendBoundary<false>(workspace, &chain.upperList, p, pointId)) return false;
  }
  return true;
}

}  // namespace outline2d
