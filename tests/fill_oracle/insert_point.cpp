// A point event: the point joins the lower and upper boundary of every chain whose band it
// falls in, and every boundary point it hides is closed into a triangle.
#include "fill_oracle/sweep.h"

namespace outline2d::oracle {

namespace {

inline float SideOfChain(const NativeArray& chains, int32_t i, Point2 p) {
  const SweepChain chain = CheckedRead<SweepChain>(chains, i);
  return WithTolerance(Orient(chain.from, chain.to, p));
}

// The last chain that the point lies strictly above, or -1.
int32_t LastChainBelow(const NativeArray& chains, int32_t chainCount, Point2 p) {
  int32_t l = 0, h = chainCount - 1, found = -1;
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

// The first chain that the point lies strictly below, or chainCount.
int32_t FirstChainAbove(const NativeArray& chains, int32_t chainCount, Point2 p) {
  int32_t l = 0, h = chainCount - 1, found = chainCount;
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

// Drops the boundary's last id while the point turns the wrong way from it (strictly: collinear
// points stay), closing a triangle for each, then appends the point. The lower boundary drops
// on a right turn, the upper one on a left turn; the two emit their corners mirrored.
bool ExtendBoundary(TessWorkspace* workspace, IdList* list, const NativeArray& points, Point2 p,
                    int32_t pointId, bool lower) {
  int32_t m = list->count;
  while (m > 1) {
    const int32_t before = CheckedRead<int32_t>(list->block, m - 2);
    const int32_t last = CheckedRead<int32_t>(list->block, m - 1);
    const float t = WithTolerance(
        Orient(CheckedRead<Point2>(points, before), CheckedRead<Point2>(points, last), p));
    if (lower ? !(t > 0.0f) : !(t < 0.0f)) break;
    if (lower) {
      EmitTriangle(workspace, last, before, pointId);
    } else {
      EmitTriangle(workspace, before, last, pointId);
    }
    m -= 1;
  }
  if (m + 1 > workspace->chainCapacity) return false;
  CheckedWrite(list->block, m, pointId);
  list->count = m + 1;
  return true;
}

}  // namespace

void EmitTriangle(TessWorkspace* workspace, int32_t a, int32_t b, int32_t c) {
  const int32_t k = workspace->triangleCount;
  workspace->triangleCount = k + 1;
  CheckedWrite(workspace->triangles, k, TessTriangle{a, b, c});
}

bool InsertPoint(TessWorkspace* workspace, const NativeArray& chains, int32_t chainCount,
                 const NativeArray& points, Point2 p, int32_t pointId) {
  if (chainCount == 0) return false;
  const int32_t below = LastChainBelow(chains, chainCount, p);
  const int32_t above = FirstChainAbove(chains, chainCount, p);
  if (below < 0) return false;
  for (int32_t c = below; c < above; ++c) {
    SweepChain chain = CheckedRead<SweepChain>(chains, c);
    if (!ExtendBoundary(workspace, &chain.lowerList, points, p, pointId, true)) return false;
    if (!ExtendBoundary(workspace, &chain.upperList, points, p, pointId, false)) return false;
    CheckedWrite(chains, c, chain);
  }
  return true;
}

}  // namespace outline2d::oracle
