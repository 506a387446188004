// The sweep (sweep.cpp, insert_point.cpp): events ordered left to right, and the chains, sorted
// bottom to top, that hold the boundaries of the points not yet closed into triangles.
#pragma once

#include "fill/limits.h"
#include "fill/tess_types.h"

namespace outline2d {

enum SweepEventKind : int32_t { kKindPoint = 0, kKindClose = 1, kKindOpen = 2 };

struct SweepEvent {
  Point2 from;
  Point2 to;
  int32_t id;  // point index of a point event, edge index of an edge event
  int32_t kind;
};

struct SweepChain {
  Point2 from, to;
  int32_t edgeId;  // -1 for the first chain
  IdList lowerList;
  IdList upperList;
};

// An edge as the chain searches see it: from its left end to its right end.
struct SweepEdge {
  Point2 from, to;
  int32_t id;
};

// The chains, sorted bottom to top: their records stay in a pool, and the sorted list holds pool
// slots, so that opening and closing a chain moves 4 bytes per chain above it. Each edge opens at
// most one chain, so edgeCount + 2 slots always suffice; `limit` is the capacity (8 per point)
// that decides when the list is full.
struct ChainList {
  Scratch<SweepChain> pool;
  Scratch<int32_t> order;      // pool slots, bottom to top
  Scratch<int32_t> freeSlots;  // slots of closed chains
  int32_t freeCount;
  int32_t poolUsed;
  int32_t count;
  int32_t limit;
};

inline SweepChain& ChainAt(const ChainList& chains, int32_t index) {
  return chains.pool.at[chains.order.at[index]];
}

// Predicates in single precision; the operand order is part of the result.
inline float Orient(Point2 p, Point2 q, Point2 s) {
  return (q.y - p.y) * (s.x - q.x) - (q.x - p.x) * (s.y - q.y);
}
inline float EventTurn(Point2 a, Point2 q, Point2 s) {
  return (q.y - a.y) * (s.x - a.x) - (q.x - a.x) * (s.y - a.y);
}
// Results below 2^-53 in size count as 0; NaN stays NaN.
inline float WithTolerance(float value) {
  return __builtin_fabsf(value) < 0x1p-53f ? 0.0f : value;
}

// The x of the first chain: just left of the leftmost event at x0.
inline float FirstChainX(float x0) {
  return x0 + (__builtin_fabsf(x0) + 1.0f) * -0x1p-16f;
}

float CompareEvents(const SweepEvent& k, const SweepEvent& y);
// The chain searches' test, inline since every open and close event makes several.
inline float CompareChainToEdge(const SweepChain& h, const SweepEdge& e) {
  float r = h.from.x < e.from.x ? Orient(h.from, h.to, e.from) : Orient(e.to, e.from, h.from);
  r = WithTolerance(r);
  if (r != 0.0f) return r;
  r = e.to.x < h.to.x ? Orient(h.from, h.to, e.to) : Orient(e.to, e.from, h.to);
  r = WithTolerance(r);
  if (r != 0.0f) return r;
  return static_cast<float>(h.edgeId - e.id);
}

// Boundary lists. A push that finds the node pool exhausted marks the workspace out of room and
// fails.
inline bool PushId(TessWorkspace* workspace, IdList* list, PointIndex id) {
  int32_t node = workspace->freeNode;
  if (node >= 0) {
    workspace->freeNode = workspace->nodes.at[node].next;
  } else if (workspace->nodesUsed < workspace->nodes.array.length) {
    node = workspace->nodesUsed++;
  } else {
    workspace->outOfRoom = true;
    return false;
  }
  workspace->nodes.at[node] = IdNode{id, list->top};
  list->top = node;
  list->count += 1;
  return true;
}
void ReleaseList(TessWorkspace* workspace, IdList* list);

// The sweep's output: the 21846th triangle fails as a write past the plain array would; one
// past the compact room marks the workspace out of room.
inline bool EmitTriangle(TessWorkspace* workspace, PointIndex a, PointIndex b, PointIndex c) {
  const int32_t k = workspace->triangleCount;
  workspace->triangleCount = k + 1;
  CheckLogicalIndex(kTriangleCapacity, k);
  if (k >= workspace->triangles.array.length) {
    workspace->outOfRoom = true;
    return false;
  }
  workspace->triangles.at[k] = TessTriangle{a, b, c};
  return true;
}

// The first triangulation: the sweep's triangles in workspace->triangles. False when an event
// finds no chain to act on (the run is dropped) or a compact structure ran out of room.
bool SweepTriangulate(TessWorkspace* workspace, const NativeArray& points, int32_t pointCount,
                      const NativeArray& edges, int32_t edgeCount);

// The chain searches: the last chain at or below the edge, and the chain of the edge itself
// (each -1 when there is none).
int32_t FindChainBelow(const ChainList& chains, const SweepEdge& e);
int32_t FindChainExact(const ChainList& chains, const SweepEdge& e);
// Inserts the chain at `index` of the sorted list; false, changing nothing, when the list is
// full. Removal does nothing once the count has reached the limit.
bool InsertChainAt(ChainList* chains, int32_t index, const SweepChain& chain);
void RemoveChainAt(ChainList* chains, int32_t index);
// An open event: the new chain takes over the upper boundary of the chain below it.
bool OpenChain(TessWorkspace* workspace, ChainList* chains, const SweepEvent& event);

// Point insertion (insert_point.cpp).
bool InsertPoint(TessWorkspace* workspace, const ChainList& chains, Point2 p, PointIndex pointId);

}  // namespace outline2d
