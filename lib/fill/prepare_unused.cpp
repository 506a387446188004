// The first step of the preparation: points that no edge uses, dropped.
#include "fill/prepare_steps.h"

namespace outline2d::prepare_steps {

// Marks in number[0..n-1] the points that the kept edges use (those `keep` marks, every edge
// when it is null): 1 for a used point, 0 for the rest. Returns how many edges are kept, or -1
// when an edge has an end outside 0..n-1.
int32_t MarkUsedPoints(const OutlineEdge* edges, const int32_t* keep, int32_t count, int32_t n,
                       int32_t* number) {
  for (int32_t i = 0; i < n; ++i) number[i] = 0;
  int32_t kept = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (keep != nullptr && keep[k] == 0) continue;
    const OutlineEdge edge = edges[k];
    if (static_cast<uint32_t>(edge.start) >= static_cast<uint32_t>(n) ||
        static_cast<uint32_t>(edge.end) >= static_cast<uint32_t>(n))
      return -1;
    number[edge.start] = 1;
    number[edge.end] = 1;
    kept += 1;
  }
  return kept;
}

// Writes the kept edges (keptEdges of them), renumbered, into a new *outEdges and the points
// MarkUsedPoints marked, in their order, into a new *outPoints; number[i] becomes point i's new
// index, -1 for a point left out.
void KeepMarkedPoints(const Point2* points, int32_t n, const OutlineEdge* edges,
                      const int32_t* keep, int32_t count, int32_t keptEdges, int32_t* number,
                      int32_t label, NativeArray* outPoints, NativeArray* outEdges) {
  int32_t keptCount = 0;
  for (int32_t i = 0; i < n; ++i) number[i] = number[i] != 0 ? keptCount++ : -1;
  *outEdges = CreateArrayOf<OutlineEdge>(keptEdges, label, kUncleared);
  int32_t next = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (keep != nullptr && keep[k] == 0) continue;
    CheckedWrite(*outEdges, next++, OutlineEdge{number[edges[k].start], number[edges[k].end]});
  }
  *outPoints = CreateArrayOf<Point2>(keptCount, label, kUncleared);
  for (int32_t i = 0; i < n; ++i) {
    if (number[i] >= 0) CheckedWrite(*outPoints, number[i], points[i]);
  }
}

// Drops the points that no edge uses: the sweep would take each as a vertex of the fill, and
// the translation would measure them. FillInterior makes one point per edge, at the edge's start
// vertex, so edges that share a start leave points that were never written. False, with nothing
// created, when every point is used, or when an edge reaches outside the points, which the
// checked reads of the later steps then report as for any input. The marks go into
// work->firsts, which FindFirsts fills afresh.
bool DropUnusedWithWork(PointWork* work, const NativeArray& edges, int32_t label,
                        NativeArray* outPoints, NativeArray* outEdges) {
  const int32_t n = work->count, count = edges.length;
  if (!AccessesPass(edges, 0, count, kReadMask)) {
    for (int32_t e = 0; e < count; ++e) CheckedRead<OutlineEdge>(edges, e);
  }
  const OutlineEdge* list = ElementsOf<OutlineEdge>(edges);
  int32_t* number = work->firsts;
  if (MarkUsedPoints(list, nullptr, count, n, number) < 0) return false;
  int32_t i = 0;
  while (i < n && number[i] != 0) i += 1;
  if (i == n) return false;
  KeepMarkedPoints(work->points, n, list, nullptr, count, count, number, label, outPoints,
                   outEdges);
  return true;
}

}  // namespace outline2d::prepare_steps
