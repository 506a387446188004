// The sweep: events ordered left to right, and the chain list that the edge events open and
// close. Point events are handled in insert_point.cpp.
//
// Events are numbered: j < P is the point event of point j, P + 2i the open and P + 2i + 1 the
// close event of edge i. Their order is the insertion sort's: a stable sort by position and
// kind, then, among edge events of one kind at one point (where the turn test may be
// inconsistent under rounding), the insertion sort itself. Non-finite coordinates can make the
// position test inconsistent too; such inputs are sorted by insertion throughout.
#include "fill/sweep.h"

#include "fill/stable_sort.h"
#include "fill/workspace.h"
#include "frame/vector4.h"

namespace outline2d {

namespace {

// The ends of an edge that has events, left (smaller x) and right.
struct EdgeEnds {
  int32_t left, right;
};

// A point's place in the first sort.
struct PointKey {
  uint64_t position;  // x, then y, in the order of their bits
  int32_t point;
};

struct Events {
  Scratch<int32_t> order;
  Scratch<EdgeEnds> ends;
  int32_t count;
};

// A NaN difference sorts the key first.
inline bool Decides(float d, float* result) {
  if (d == 0.0f) return false;
  *result = d == d ? d : -1.0f;
  return true;
}

inline SweepEvent EventOf(const TessWorkspace& workspace, const Events& events, int32_t code) {
  const Point2* points = workspace.points;
  const int32_t p = workspace.pointCount;
  if (code < p) return SweepEvent{points[code], Point2{0.0f, 0.0f}, code, kKindPoint};
  const int32_t edge = (code - p) >> 1;
  const EdgeEnds ends = events.ends.at[edge];
  if (((code - p) & 1) == 0) {
    return SweepEvent{points[ends.left], points[ends.right], edge, kKindOpen};
  }
  return SweepEvent{points[ends.right], points[ends.left], edge, kKindClose};
}

// Reads the edges through the checks (an end outside the points fails here, as it would when
// the events are made) and numbers the events in their first order.
void MakeEvents(TessWorkspace* workspace, const NativeArray& points, const NativeArray& edges,
                Events* events) {
  const int32_t p = workspace->pointCount;
  int32_t n = 0;
  for (int32_t j = 0; j < p; ++j) events->order.at[n++] = j;
  for (int32_t i = 0; i < workspace->edgeCount; ++i) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(edges, i);
    const Point2 ps = CheckedRead<Point2>(points, edge.start);
    const Point2 pt = CheckedRead<Point2>(points, edge.end);
    if (pt.x > ps.x) {
      events->ends.at[i] = EdgeEnds{edge.start, edge.end};
    } else if (ps.x > pt.x) {
      events->ends.at[i] = EdgeEnds{edge.end, edge.start};
    } else {
      continue;  // vertical, or NaN: never opens or closes a chain
    }
    events->order.at[n++] = p + 2 * i;
    events->order.at[n++] = p + 2 * i + 1;
  }
  events->count = n;
}

bool AllFinite(const Point2* points, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (!__builtin_isfinite(points[i].x) || !__builtin_isfinite(points[i].y)) return false;
  }
  return true;
}

// The close (or open) event codes of the edges whose right (or left) end is each point, in
// edge order: codes[starts[j] .. starts[j + 1]) for point j.
struct EdgesAtPoints {
  Scratch<int32_t> starts;
  Scratch<int32_t> codes;
};

// Both lists at once, in one pass over the edges for each step: the closing list (right ends)
// and the opening one (left ends).
void EdgesEndingAt(TessWorkspace* workspace, const Events& events, EdgesAtPoints* closing,
                   EdgesAtPoints* opening) {
  const int32_t p = workspace->pointCount;
  const int32_t edgeEvents = (events.count - p) / 2;
  // The four arrays end together: the two lists of starts share one array, which
  // closing->starts releases, and the two lists of codes another, released by closing->codes.
  closing->starts = WorkspaceScratch<int32_t>(workspace, 2 * (p + 1));
  opening->starts = Scratch<int32_t>{{}, closing->starts.at + (p + 1)};
  closing->codes = WorkspaceScratch<int32_t>(workspace, 2 * edgeEvents);
  opening->codes = Scratch<int32_t>{{}, closing->codes.at + edgeEvents};
  int32_t* rights = closing->starts.at;
  int32_t* lefts = opening->starts.at;
  for (int32_t j = 0; j <= p; ++j) rights[j] = lefts[j] = 0;
  const int32_t* order = events.order.at;
  const EdgeEnds* ends = events.ends.at;
  // Open codes sit at p, p + 2, ... of the first order, each followed by its close code. Each
  // point's count becomes where its codes end, and the codes are placed from the last one back,
  // which leaves where they start.
  for (int32_t k = p; k < events.count; k += 2) {
    const EdgeEnds edge = ends[(order[k] - p) >> 1];
    rights[edge.right] += 1;
    lefts[edge.left] += 1;
  }
  int32_t rightEnd = 0, leftEnd = 0;
  for (int32_t j = 0; j < p; ++j) {
    rightEnd += rights[j];
    leftEnd += lefts[j];
    rights[j] = rightEnd;
    lefts[j] = leftEnd;
  }
  rights[p] = rightEnd;
  lefts[p] = leftEnd;
  for (int32_t k = events.count - 2; k >= p; k -= 2) {
    const int32_t openCode = order[k];
    const EdgeEnds edge = ends[(openCode - p) >> 1];
    closing->codes.at[--rights[edge.right]] = openCode + 1;
    opening->codes.at[--lefts[edge.left]] = openCode;
  }
}

void SortEvents(TessWorkspace* workspaceIn, Events* events) {
  const TessWorkspace& workspace = *workspaceIn;
  int32_t* order = events->order.at;
  const int32_t n = events->count;
  auto compare = [&](int32_t k, int32_t y) {
    return CompareEvents(EventOf(workspace, *events, k), EventOf(workspace, *events, y));
  };
  if (!AllFinite(workspace.points, workspace.pointCount)) {
    InsertionSort(order, n, compare);
    return;
  }
  // The stable sort of the codes by position and kind, built from the points alone: at each
  // position come its point events by index, then the close and the open events of the edges
  // whose right and left ends lie there, each by edge index (the order the codes started in).
  // Finite coordinates have an unsigned order of their own.
  const int32_t pointCount = workspace.pointCount;
  Scratch<PointKey> keys = WorkspaceScratch<PointKey>(workspaceIn, pointCount);
  Scratch<PointKey> temp = WorkspaceScratch<PointKey>(workspaceIn, pointCount);
  const Point2* points = workspace.points;
  for (int32_t j = 0; j < pointCount; ++j) {
    keys.at[j] = PointKey{uint64_t{OrderedBits(points[j].x)} << 32 | OrderedBits(points[j].y), j};
  }
  // Ring after ring, the points rise and fall in x: a few long runs.
  StableSortRuns(keys.at, temp.at, pointCount,
                 [](const PointKey& x, const PointKey& y) { return x.position < y.position; });
  ReleaseScratch(workspaceIn, &temp);
  EdgesAtPoints closing, opening;
  EdgesEndingAt(workspaceIn, *events, &closing, &opening);
  const EdgesAtPoints* const kinds[2] = {&closing, &opening};
  int32_t next = 0;
  for (int32_t start = 0; start < pointCount;) {
    int32_t end = start + 1;
    while (end < pointCount && keys.at[end].position == keys.at[start].position) end += 1;
    for (int32_t k = start; k < end; ++k) order[next++] = keys.at[k].point;
    for (const EdgesAtPoints* edges : kinds) {
      const int32_t first = next;
      for (int32_t k = start; k < end; ++k) {
        const int32_t point = keys.at[k].point;
        for (int32_t e = edges->starts.at[point]; e < edges->starts.at[point + 1]; ++e) {
          order[next++] = edges->codes.at[e];
        }
      }
      // Coincident points: their edges merged into code order.
      if (end - start > 1)
        InsertionSort(order + first, next - first, [](int32_t x, int32_t y) { return x - y; });
      // Edge events of one kind at one point: the turn test decides, by insertion.
      if (next - first > 1) InsertionSort(order + first, next - first, compare);
    }
    start = end;
  }
  ReleaseScratch(workspaceIn, &closing.codes);
  ReleaseScratch(workspaceIn, &closing.starts);
  ReleaseScratch(workspaceIn, &keys);
}

// The chain list's slots [first, end) moved one place up, or one place down; eight a step, since
// with thousands of chains open (the spikes of a star) these moves are most of the sweep. Each
// step reads its slots before it writes over any slot not yet moved.
void MoveSlotsUp(int32_t* order, int32_t first, int32_t end) {
  int32_t j = end;
  for (; j - first >= 8; j -= 8) {
    const Int4 low = Load4<Int4>(order + j - 8), high = Load4<Int4>(order + j - 4);
    Store4(order + j - 3, high);
    Store4(order + j - 7, low);
  }
  for (; j > first; --j) order[j] = order[j - 1];
}
void MoveSlotsDown(int32_t* order, int32_t first, int32_t end) {
  int32_t j = first;
  for (; end - j >= 8; j += 8) {
    const Int4 low = Load4<Int4>(order + j), high = Load4<Int4>(order + j + 4);
    Store4(order + j - 1, low);
    Store4(order + j + 3, high);
  }
  for (; j < end; ++j) order[j - 1] = order[j];
}

}  // namespace

int32_t FindChainBelow(const ChainList& chains, const SweepEdge& e) {
  int32_t lo = 0, hi = chains.count - 1, found = -1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) >> 1;
    if (CompareChainToEdge(ChainAt(chains, mid), e) <= 0.0f) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

int32_t FindChainExact(const ChainList& chains, const SweepEdge& e) {
  int32_t lo = 0, hi = chains.count - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) >> 1;
    const float r = CompareChainToEdge(ChainAt(chains, mid), e);
    if (r == 0.0f) return mid;
    if (r < 0.0f) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -1;
}

bool InsertChainAt(ChainList* chains, int32_t index, const SweepChain& chain) {
  if (chains->count >= chains->limit - 1) return false;
  const int32_t slot =
      chains->freeCount > 0 ? chains->freeSlots.at[--chains->freeCount] : chains->poolUsed++;
  chains->pool.at[slot] = chain;
  int32_t* order = chains->order.at;
  MoveSlotsUp(order, index, chains->count);
  order[index] = slot;
  chains->count += 1;
  return true;
}

void RemoveChainAt(ChainList* chains, int32_t index) {
  if (chains->count >= chains->limit) return;
  int32_t* order = chains->order.at;
  chains->freeSlots.at[chains->freeCount++] = order[index];
  MoveSlotsDown(order, index + 1, chains->count);
  chains->count -= 1;
}

bool OpenChain(TessWorkspace* workspace, ChainList* chains, const SweepEvent& event) {
  const SweepEdge edge{event.from, event.to, event.id};
  const int32_t k = FindChainBelow(*chains, edge);
  if (k < 0) return false;
  SweepChain& below = ChainAt(*chains, k);
  // The seam: the last upper id of the chain below (an empty list fails as its block would).
  CheckLogicalIndex(workspace->chainCapacity, below.upperList.count - 1);
  const int32_t x = workspace->nodes.at[below.upperList.top].id;

  // The new chain takes the upper boundary over; both keep the seam.
  SweepChain opened{event.from, event.to, event.id, IdList{-1, 0}, below.upperList};
  below.upperList = IdList{-1, 0};
  if (!PushId(workspace, &below.upperList, x) || !PushId(workspace, &opened.lowerList, x)) {
    return false;
  }
  const bool inserted = InsertChainAt(chains, k + 1, opened);
  if (!inserted) {
    ReleaseList(workspace, &opened.lowerList);
    ReleaseList(workspace, &opened.upperList);
  }
  // A full chain list would lose the chain: the plain rules still report success.
  return inserted || !workspace->rules.refuseFullChainList;
}

namespace {

bool CloseChain(TessWorkspace* workspace, ChainList* chains, const SweepEvent& event) {
  const SweepEdge turned{event.to, event.from, event.id};
  const int32_t m = FindChainExact(*chains, turned);
  if (m < 0) return false;
  SweepChain& closing = ChainAt(*chains, m);
  SweepChain& below = ChainAt(*chains, m - 1);
  // The chain below takes the closing chain's upper boundary over.
  ReleaseList(workspace, &below.upperList);
  below.upperList = closing.upperList;
  ReleaseList(workspace, &closing.lowerList);
  RemoveChainAt(chains, m);
  return true;
}

bool HandleEvent(TessWorkspace* workspace, ChainList* chains, const SweepEvent& event) {
  switch (event.kind) {
    case kKindPoint:
      return InsertPoint(workspace, *chains, event.from, event.id);
    case kKindOpen:
      return OpenChain(workspace, chains, event);
    default:
      return CloseChain(workspace, chains, event);
  }
}

}  // namespace

float CompareEvents(const SweepEvent& k, const SweepEvent& y) {
  float result;
  if (Decides(k.from.x - y.from.x, &result)) return result;
  if (Decides(k.from.y - y.from.y, &result)) return result;
  if (k.kind != y.kind) return static_cast<float>(k.kind - y.kind);
  if (k.kind != kKindPoint && Decides(WithTolerance(EventTurn(k.from, k.to, y.to)), &result)) {
    return result;
  }
  return static_cast<float>(k.id - y.id);
}

bool SweepTriangulate(TessWorkspace* workspace, const NativeArray& points, int32_t pointCount,
                      const NativeArray& edges, int32_t edgeCount) {
  workspace->edgeCount = edgeCount;
  workspace->chainCapacity = 2 * edgeCount;
  workspace->pointCount = pointCount;
  workspace->triangleCount = 0;

  // The worst-case arrays' lengths, tested as their creation would.
  const int32_t label = workspace->allocator;
  const int32_t capacity = workspace->chainCapacity;
  RefuseNegativeLength(ProductLength(capacity, capacity + 1), label);
  ChainList chains{{}, {}, {}, 0, 0, 0, ProductLength(8, pointCount)};
  RefuseNegativeLength(chains.limit, label);
  const int32_t eventLength = ArrayLength(2 * static_cast<int64_t>(edgeCount) + pointCount);
  RefuseNegativeLength(eventLength, label);

  // The triangles outlive the sweep and everything else it makes. Where the arena holds the
  // whole run they come first, since under them the space of the sweep's own scratch would not
  // come back until the flood is done; otherwise they come from the host after the sort, whose
  // keys are the largest scratch of the run, so that the two never meet.
  const int64_t size = static_cast<int64_t>(pointCount) + edgeCount;
  const int32_t triangleRoom = RoomFor(*workspace, 2 * size + 16, kTriangleCapacity);
  const bool trianglesFirst = ArenaHoldsRun(*workspace);
  if (trianglesFirst) {
    workspace->triangles = WorkspaceScratch<TessTriangle>(workspace, triangleRoom);
  }
  Events events{WorkspaceScratch<int32_t>(workspace, eventLength),
                WorkspaceScratch<EdgeEnds>(workspace, edgeCount), 0};
  CheckReadAccess(points.handle);  // once for every point read of the run
  workspace->points = ElementsOf<Point2>(points);
  MakeEvents(workspace, points, edges, &events);
  SortEvents(workspace, &events);
  if (!trianglesFirst) {
    workspace->triangles = WorkspaceScratch<TessTriangle>(workspace, triangleRoom);
  }

  workspace->nodes =
      WorkspaceScratch<IdNode>(workspace, RoomFor(*workspace, 4 * size + 16, 0x7FFFFFFF));
  const int32_t slots = chains.limit < edgeCount + 2 ? chains.limit : edgeCount + 2;
  chains.pool = WorkspaceScratch<SweepChain>(workspace, slots);
  chains.order = WorkspaceScratch<int32_t>(workspace, slots);
  chains.freeSlots = WorkspaceScratch<int32_t>(workspace, slots);

  // Below every point right of the leftmost event: a short downward segment just left of it.
  const float minX = FirstChainX(EventOf(*workspace, events, events.order.at[0]).from.x);
  chains.pool.at[0] =
      SweepChain{Point2{minX, 1.0f}, Point2{minX, 0.0f}, -1, IdList{-1, 0}, IdList{-1, 0}};
  chains.order.at[0] = 0;
  chains.poolUsed = 1;
  chains.count = 1;
  bool handled = true;
  for (int32_t i = 0; i < events.count && handled; ++i) {
    handled = HandleEvent(workspace, &chains, EventOf(*workspace, events, events.order.at[i]));
  }
  // The boundary lists end with the sweep.
  ReleaseScratch(workspace, &chains.freeSlots);
  ReleaseScratch(workspace, &chains.order);
  ReleaseScratch(workspace, &chains.pool);
  ReleaseScratch(workspace, &workspace->nodes);
  ReleaseScratch(workspace, &events.ends);
  ReleaseScratch(workspace, &events.order);
  return handled;
}

}  // namespace outline2d
