// The sweep: events ordered left to right, and the chain list that the edge events open and
// close. Point events are handled in insert_point.cpp.
#include "fill_oracle/sweep.h"

namespace outline2d::oracle {

namespace {

// A NaN difference sorts the key first.
inline bool Decides(float d, float* result) {
  // `result` is written only when the difference decides, so callers must read it only after a
  // true return.
  if (d == 0.0f) return false;
  *result = d == d ? d : -1.0f;
  return true;
}

// Each list gets its own stretch of `capacity` ids in the shared pool, picked by block number.
// With 3 edges the capacity is 6 and the pool holds 7 blocks: edges use blocks 0 to 2 and the
// first chain uses block 6, starting at 36.
IdList ListOnBlock(const NativeArray& pool, int32_t block, int32_t capacity) {
  IdList list;
  list.block = SliceArray(pool, block * capacity, capacity);
  list.count = 0;
  return list;
}

void AddEdgeEvents(const NativeArray& points, const NativeArray& edges, int32_t edgeCount,
                   const NativeArray& events, int32_t* n) {
  for (int32_t i = 0; i < edgeCount; ++i) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(edges, i);
    const Point2 ps = CheckedRead<Point2>(points, edge.start);
    const Point2 pt = CheckedRead<Point2>(points, edge.end);
    Point2 left, right;
    if (pt.x > ps.x) {
      left = ps;
      right = pt;
    } else if (ps.x > pt.x) {
      left = pt;
      right = ps;
    } else {
      continue;  // vertical, or NaN: never opens or closes a chain
    }
    // `from` is the place where an event happens and `to` the other end, so the close event stores
    // the edge reversed. Both carry the edge index, which later lets CloseChain find the chain
    // that OpenChain made.
    CheckedWrite(events, *n, SweepEvent{left, right, i, kKindOpen});
    CheckedWrite(events, *n + 1, SweepEvent{right, left, i, kKindClose});
    *n += 2;
  }
}

// Below every point right of the leftmost event: a short downward segment just left of it.
SweepChain FirstChain(const TessWorkspace& workspace, float x0) {
  const float minX = FirstChainX(x0);
  SweepChain chain;
  chain.from = Point2{minX, 1.0f};
  chain.to = Point2{minX, 0.0f};
  // No edge has index -1, so the id tie-break in CompareChainToEdge can never give zero for this
  // chain and CloseChain cannot match it.
  chain.edgeId = -1;
  const int32_t capacity = workspace.chainCapacity;
  chain.lowerList = ListOnBlock(workspace.lowerChainPool, capacity, capacity);
  chain.upperList = ListOnBlock(workspace.upperChainPool, capacity, capacity);
  return chain;
}

bool HandleEvent(TessWorkspace* workspace, const NativeArray& chains, int32_t* chainCount,
                 const NativeArray& points, const SweepEvent& event) {
  switch (event.kind) {
    // For a point event `id` is a point index; for the edge events it is an edge index.
    case kKindPoint:
      return InsertPoint(workspace, chains, *chainCount, points, event.from, event.id);
    case kKindOpen:
      return OpenChain(workspace, chains, chainCount, event);
    default:
      return CloseChain(workspace, chains, chainCount, event);
  }
}

}  // namespace

float CompareEvents(const SweepEvent& k, const SweepEvent& y) {
  float result;
  if (Decides(k.from.x - y.from.x, &result)) return result;
  if (Decides(k.from.y - y.from.y, &result)) return result;
  if (k.kind != y.kind) return static_cast<float>(k.kind - y.kind);
  // Both events start at the same position here, so the turn compares the directions of the two
  // edges. Point events skip it because their `to` is only a placeholder.
  if (k.kind != kKindPoint && Decides(WithTolerance(EventTurn(k.from, k.to, y.to)), &result)) {
    return result;
  }
  // Ids are unique within a kind, so two different events do not tie and the order does not depend
  // on the input arrangement.
  return static_cast<float>(k.id - y.id);
}

// Insertion sort over `first` to `last`, both inclusive, so the caller passes the count minus one.
// An empty or single-entry range is left as it is.
void SortEvents(const NativeArray& events, int32_t first, int32_t last) {
  for (int32_t i = first; i < last; ++i) {
    const SweepEvent key = CheckedRead<SweepEvent>(events, i + 1);
    int32_t j = i;
    for (; j >= first; --j) {
      const SweepEvent other = CheckedRead<SweepEvent>(events, j);
      if (!(CompareEvents(key, other) < 0.0f)) break;
      CheckedWrite(events, j + 1, other);
    }
    CheckedWrite(events, j + 1, key);
  }
}

float CompareChainToEdge(const SweepChain& h, const SweepEdge& e) {
  // The segment that starts further right has its left end tested against the other one, so the
  // test falls where both exist. The second form passes the edge reversed, which makes a negative
  // result mean "chain below edge" in both. Chain (0,0)-(4,0) against edge (1,1)-(3,1) tests (1,1)
  // against the chain and gives a negative value.
  float r = h.from.x < e.from.x ? Orient(h.from, h.to, e.from) : Orient(e.to, e.from, h.from);
  r = WithTolerance(r);
  if (r != 0.0f) return r;
  // The left ends touch, as when edges fan out from one point, so the end that comes first on the
  // right decides. Only segments that agree at both ends fall through to their ids.
  r = e.to.x < h.to.x ? Orient(h.from, h.to, e.to) : Orient(e.to, e.from, h.to);
  r = WithTolerance(r);
  if (r != 0.0f) return r;
  return static_cast<float>(h.edgeId - e.id);
}

// Needs the chains sorted from bottom to top. It keeps the last one that compares at or below the
// edge, or -1 when there is none.
int32_t FindChainBelow(const NativeArray& chains, int32_t count, const SweepEdge& e) {
  int32_t lo = 0, hi = count - 1, found = -1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) >> 1;
    if (CompareChainToEdge(CheckedRead<SweepChain>(chains, mid), e) <= 0.0f) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

int32_t FindChainExact(const NativeArray& chains, int32_t count, const SweepEdge& e) {
  int32_t lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) >> 1;
    const float r = CompareChainToEdge(CheckedRead<SweepChain>(chains, mid), e);
    // Zero requires the same edge id as well as matching positions, so a collinear neighbour is
    // never taken for the wanted chain.
    if (r == 0.0f) return mid;
    if (r < 0.0f) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -1;
}

bool InsertChainAt(const NativeArray& chains, int32_t index, int32_t* count,
                   const SweepChain& chain) {
  // The last slot is never filled: an array of length 8 takes at most 7 chains. RemoveChainAt
  // relies on the count staying below the length.
  if (*count >= chains.length - 1) return false;
  // Shifting runs from the top down so that each chain is copied before its slot is overwritten.
  for (int32_t j = *count - 1; j >= index; --j) {
    CheckedWrite(chains, j + 1, CheckedRead<SweepChain>(chains, j));
  }
  CheckedWrite(chains, index, chain);
  *count += 1;
  return true;
}

void RemoveChainAt(const NativeArray& chains, int32_t index, int32_t* count) {
  if (*count >= chains.length) return;
  const int32_t oldCount = *count;
  *count = oldCount - 1;
  // The gap is closed upward from `index`. The old last slot keeps a stale copy, which the reduced
  // count hides.
  for (int32_t j = index + 1; j < oldCount; ++j) {
    CheckedWrite(chains, j - 1, CheckedRead<SweepChain>(chains, j));
  }
}

bool OpenChain(TessWorkspace* workspace, const NativeArray& chains, int32_t* chainCount,
               const SweepEvent& event) {
  const SweepEdge edge{event.from, event.to, event.id};
  const int32_t k = FindChainBelow(chains, *chainCount, edge);
  if (k < 0) return false;
  SweepChain below = CheckedRead<SweepChain>(chains, k);
  // The upper boundary must already hold an id here. With 4, 7, 9 in it, the new chain gets upper
  // 4, 7, 9 and lower 9, and the chain below is left with upper 9.
  const int32_t x = CheckedRead<int32_t>(below.upperList.block, below.upperList.count - 1);

  // The new chain takes over the upper boundary; both keep the last upper id as their seam.
  const int32_t capacity = workspace->chainCapacity;
  IdList upper = ListOnBlock(workspace->upperChainPool, event.id, capacity);
  // This copy has to finish before slot 0 of the lower chain's block is overwritten with the seam.
  for (int32_t j = 0; j < below.upperList.count; ++j) {
    CheckedWrite(upper.block, j, CheckedRead<int32_t>(below.upperList.block, j));
  }
  upper.count = below.upperList.count;
  IdList lower = ListOnBlock(workspace->lowerChainPool, event.id, capacity);
  CheckedWrite(lower.block, 0, x);
  lower.count = 1;
  CheckedWrite(below.upperList.block, 0, x);
  below.upperList.count = 1;
  CheckedWrite(chains, k, below);

  SweepChain opened;
  opened.from = event.from;
  opened.to = event.to;
  opened.edgeId = event.id;
  opened.lowerList = lower;
  opened.upperList = upper;
  // Position k + 1, directly above the chain that was split, keeps the list sorted for the binary
  // searches.
  const bool inserted = InsertChainAt(chains, k + 1, chainCount, opened);
  // A full chain list would lose the chain: the plain rules still report success.
  return inserted || !workspace->rules.refuseFullChainList;
}

bool CloseChain(TessWorkspace*, const NativeArray& chains, int32_t* chainCount,
                const SweepEvent& event) {
  // The close event runs right to left, so it is turned back to the direction under which
  // OpenChain stored the chain.
  const SweepEdge turned{event.to, event.from, event.id};
  const int32_t m = FindChainExact(chains, *chainCount, turned);
  if (m < 0) return false;
  const SweepChain closing = CheckedRead<SweepChain>(chains, m);
  // m is at least 1: chains are opened at k + 1 or higher, so the first chain stays at index 0,
  // and its id matches no edge.
  SweepChain below = CheckedRead<SweepChain>(chains, m - 1);
  // The chain below takes back the whole upper boundary and its own upper ids are replaced. The
  // closing chain's lower list is given up with the chain.
  for (int32_t j = 0; j < closing.upperList.count; ++j) {
    CheckedWrite(below.upperList.block, j, CheckedRead<int32_t>(closing.upperList.block, j));
  }
  below.upperList.count = closing.upperList.count;
  CheckedWrite(chains, m - 1, below);
  RemoveChainAt(chains, m, chainCount);
  return true;
}

bool SweepTriangulate(TessWorkspace* workspace, const NativeArray& points, int32_t pointCount,
                      const NativeArray& edges, int32_t edgeCount) {
  workspace->edgeCount = edgeCount;
  workspace->chainCapacity = 2 * edgeCount;
  workspace->pointCount = pointCount;
  workspace->triangleCount = 0;

  const int32_t label = workspace->allocator;
  const int32_t capacity = workspace->chainCapacity;
  // One block more than the capacity leaves room for the first chain's block, whose number is the
  // capacity itself.
  const int32_t poolLength = ProductLength(capacity, capacity + 1);
  workspace->triangles = CreateArrayOf<TessTriangle>(kTriangleCapacity, label, kCleared);
  workspace->lowerChainPool = CreateArrayOf<int32_t>(poolLength, label, kCleared);
  workspace->upperChainPool = CreateArrayOf<int32_t>(poolLength, label, kCleared);
  NativeArray chains = CreateArrayOf<SweepChain>(ProductLength(8, pointCount), label, kCleared);
  // Two events per edge is the upper limit. Vertical edges add none, so `n` rather than the array
  // length says how many are filled.
  NativeArray events = CreateArrayOf<SweepEvent>(
      ArrayLength(2 * static_cast<int64_t>(edgeCount) + pointCount), label, kCleared);

  for (int32_t j = 0; j < pointCount; ++j) {
    CheckedWrite(events, j,
                 SweepEvent{CheckedRead<Point2>(points, j), Point2{0.0f, 0.0f}, j, kKindPoint});
  }
  int32_t n = pointCount;
  AddEdgeEvents(points, edges, edgeCount, events, &n);
  SortEvents(events, 0, n - 1);

  // Must follow the sort, since event 0 supplies the leftmost x. At least one event has to exist.
  CheckedWrite(chains, 0, FirstChain(*workspace, CheckedRead<SweepEvent>(events, 0).from.x));
  int32_t chainCount = 1;
  bool handled = true;
  // The first event that fails ends the sweep. Triangles emitted until then remain in the
  // workspace, so the caller must check the result before using them.
  for (int32_t i = 0; i < n && handled; ++i) {
    handled =
        HandleEvent(workspace, chains, &chainCount, points, CheckedRead<SweepEvent>(events, i));
  }
  DisposeArray(&events);
  DisposeArray(&chains);
  return handled;
}

}  // namespace outline2d::oracle
