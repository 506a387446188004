// The triangulation as a table of its edges: each undirected edge has a record with, for each
// direction, the triangle that holds it and that triangle's third corner (the apex of a->b is c
// for the triangle (a, b, c)); each triangle names the records of its three sides. A hash of the
// corner pairs finds an edge's record; a flip rewrites the records of its five edges in place,
// reusing the old diagonal's record for the new one.
//
// The fans answer the same questions by scanning the pairs around a point, and where a directed
// edge belongs to two triangles, which one a scan meets first depends on the pairs' order. Where
// none does (every triangulation of distinct points that is not tangled), the answers are unique,
// the order decides nothing, and the table gives them in constant time. Building the table
// refuses the first repeated edge, so that its caller can fall back to the fans.
#pragma once

#include "fill/tess_types.h"

namespace outline2d {

// Point indices are below 65535, so an edge fits 32 bits and never reads as kNoEdge.
inline uint32_t EdgeKeyOf(PointIndex u, PointIndex v) {
  return u < v ? static_cast<uint32_t>(u) << 16 | static_cast<uint32_t>(v)
               : static_cast<uint32_t>(v) << 16 | static_cast<uint32_t>(u);
}
// Which of a record's two directions from->to is.
inline int32_t WayOf(PointIndex from, PointIndex to) {
  return from < to ? 0 : 1;
}

// The slot of the key u-v, or the empty slot where its search ends.
inline uint32_t SlotOfEdge(const EdgeMap& map, PointIndex u, PointIndex v) {
  const uint32_t key = EdgeKeyOf(u, v);
  const EdgeSlot* slots = map.table.slots;
  return map.table.Search(key, [slots, key](uint32_t slot) { return slots[slot].key == key; });
}

// The record of the edge u-v, or -1 when no triangle has it as a side.
inline EdgeIndex FindEdge(const EdgeMap& map, PointIndex u, PointIndex v) {
  const EdgeSlot& slot = map.table.slots[SlotOfEdge(map, u, v)];
  return slot.Empty() ? -1 : slot.edge;
}

// The apex of from->to on record `edge`, or -1 when no triangle holds that direction.
inline PointIndex ApexOn(const EdgeMap& map, EdgeIndex edge, PointIndex from, PointIndex to) {
  const uint16_t apex = map.edges.at[edge].apex[WayOf(from, to)];
  return apex == kNoCorner ? -1 : apex;
}
inline TriangleIndex TriangleOn(const EdgeMap& map, EdgeIndex edge, PointIndex from,
                                PointIndex to) {
  return map.edges.at[edge].triangle[WayOf(from, to)];
}
inline void SetSide(EdgeMap* map, EdgeIndex edge, PointIndex from, PointIndex to, PointIndex apex,
                    TriangleIndex triangle) {
  EdgeRecord& record = map->edges.at[edge];
  record.apex[WayOf(from, to)] = static_cast<uint16_t>(apex);
  record.triangle[WayOf(from, to)] = static_cast<uint16_t>(triangle);
}

// The far corner of from->to when that side may be flipped: -1 when the edge is missing
// (edge -1), a constraint edge, or no triangle holds that direction.
inline PointIndex FreeApexOn(const EdgeMap& map, EdgeIndex edge, PointIndex from, PointIndex to) {
  return edge < 0 || map.edges.at[edge].constrained != 0 ? -1 : ApexOn(map, edge, from, to);
}

// The table of the sweep's triangles, with the constraint set's edges marked; false (and the
// table released) when a triangle has two equal corners or a directed edge repeats.
bool MapSweepTriangles(TessWorkspace* workspace, EdgeMap* map);
void ReleaseEdgeMap(TessWorkspace* workspace, EdgeMap* map);
// Moves record `edge` from the key u-v to the key x-y; false, changing nothing, when some other
// edge already has the key x-y.
bool RekeyEdge(EdgeMap* map, EdgeIndex edge, PointIndex u, PointIndex v, PointIndex x,
               PointIndex y);

}  // namespace outline2d
