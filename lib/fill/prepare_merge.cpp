// The second step of the preparation: coincident points merged into their first occurrence.
#include "fill/prepare_steps.h"

namespace outline2d::prepare_steps {

namespace {

inline bool SamePosition(Point2 p, Point2 q) {
  return p.x == q.x && p.y == q.y;
}

}  // namespace

// Fills work->firsts with the first point at each point's position; returns whether any point
// has an earlier one.
bool FindFirsts(PointWork* work) {
  const int32_t n = work->count;
  const IndexTable table = work->positions;
  bool repeated = false;
  for (int32_t i = 0; i < n; ++i) {
    const Point2 p = work->points[i];
    work->firsts[i] = i;
    if (p.x != p.x || p.y != p.y) continue;
    IndexSlot& slot = table.slots[table.Search(PositionKey(p), [&](uint32_t s) {
      return SamePosition(work->points[table.slots[s].Index()], p);
    })];
    if (slot.Empty()) {
      slot.plusOne = i + 1;
    } else {
      work->firsts[i] = slot.Index();
      repeated = true;
    }
  }
  return repeated;
}

// The merge itself, once FindFirsts found coincident points. Leaves the merged points in work.
void MergeWithFirsts(PointWork* work, const NativeArray& edges, int32_t label,
                     NativeArray* outPoints, NativeArray* outEdges) {
  const int32_t n = work->count;
  // number[i]: the new index of point i's first occurrence (firsts[i] <= i, so in place).
  int32_t* number = work->firsts;
  int32_t keptCount = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t first = number[i];
    number[i] = first == i ? keptCount++ : number[first];
  }
  // The edges are checked against the point count, as a lookup in a table of n entries would.
  auto renumbered = [&](int32_t index) {
    CheckIndex(n, 0, n - 1, index);
    return number[index];
  };
  int32_t edgeCount = 0;
  for (int32_t e = 0; e < edges.length; ++e) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(edges, e);
    const int32_t start = renumbered(edge.start);
    if (start != renumbered(edge.end)) edgeCount += 1;
  }
  *outEdges = CreateArrayOf<OutlineEdge>(edgeCount, label, kUncleared);
  edgeCount = 0;
  for (int32_t e = 0; e < edges.length; ++e) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(edges, e);
    const OutlineEdge renamed{number[edge.start], number[edge.end]};
    if (renamed.start == renamed.end) continue;  // both ends merged into one point
    CheckedWrite(*outEdges, edgeCount++, renamed);
  }
  *outPoints = CreateArrayOf<Point2>(keptCount, label, kUncleared);
  // A point is kept when it takes the next new index; the kept ones move down in place.
  int32_t next = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (number[i] != next) continue;
    const Point2 p = work->points[i];
    CheckedWrite(*outPoints, next, p);
    work->points[next++] = p;
  }
  // The positions are the same, so the bounds are too (up to the sign of a zero, which the
  // grid does not mind).
  work->count = keptCount;
}

}  // namespace outline2d::prepare_steps
