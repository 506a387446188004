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

inline constexpr uint32_t kNoEdge = 0xFFFFFFFFu;

// Point indices are below 65535, so an edge fits 32 bits and never reads as kNoEdge.
inline uint32_t EdgeKeyOf(int32_t u, int32_t v) {
  return u < v ? static_cast<uint32_t>(u) << 16 | static_cast<uint32_t>(v)
               : static_cast<uint32_t>(v) << 16 | static_cast<uint32_t>(u);
}
// Which of a record's two directions from->to is.
inline int32_t WayOf(int32_t from, int32_t to) {
  return from < to ? 0 : 1;
}

// The hash scaled to the slot count, which need not be a power of two.
inline uint32_t HomeSlot(const EdgeMap& map, uint32_t key) {
  return static_cast<uint32_t>((uint64_t{key * 0x9E3779B1u} * map.count) >> 32);
}
inline uint32_t NextSlot(const EdgeMap& map, uint32_t slot) {
  return slot + 1 == map.count ? 0 : slot + 1;
}

// The record of the edge u-v, or -1 when no triangle has it as a side.
inline int32_t FindEdge(const EdgeMap& map, int32_t u, int32_t v) {
  const uint32_t key = EdgeKeyOf(u, v);
  const EdgeSlot* slots = map.slots.at;
  for (uint32_t i = HomeSlot(map, key);; i = NextSlot(map, i)) {
    if (slots[i].key == key) return slots[i].edge;
    if (slots[i].key == kNoEdge) return -1;
  }
}

// The apex of from->to on record `edge`, or -1 when no triangle holds that direction.
inline int32_t ApexOn(const EdgeMap& map, int32_t edge, int32_t from, int32_t to) {
  const uint16_t apex = map.edges.at[edge].apex[WayOf(from, to)];
  return apex == kNoCorner ? -1 : apex;
}
inline int32_t TriangleOn(const EdgeMap& map, int32_t edge, int32_t from, int32_t to) {
  return map.edges.at[edge].triangle[WayOf(from, to)];
}
inline void SetSide(EdgeMap* map, int32_t edge, int32_t from, int32_t to, int32_t apex,
                    int32_t triangle) {
  EdgeRecord& record = map->edges.at[edge];
  record.apex[WayOf(from, to)] = static_cast<uint16_t>(apex);
  record.triangle[WayOf(from, to)] = static_cast<uint16_t>(triangle);
}

// The far corner of from->to when that side may be flipped: -1 when the edge is missing
// (edge -1), a constraint edge, or no triangle holds that direction.
inline int32_t FreeApexOn(const EdgeMap& map, int32_t edge, int32_t from, int32_t to) {
  return edge < 0 || map.edges.at[edge].constrained != 0 ? -1 : ApexOn(map, edge, from, to);
}

// The table of the sweep's triangles, with the constraint set's edges marked; false (and the
// table released) when a triangle has two equal corners or a directed edge repeats.
bool MapSweepTriangles(TessWorkspace* workspace, EdgeMap* map);
void ReleaseEdgeMap(TessWorkspace* workspace, EdgeMap* map);
// Moves record `edge` from the key u-v to the key x-y; false, changing nothing, when some other
// edge already has the key x-y.
bool RekeyEdge(EdgeMap* map, int32_t edge, int32_t u, int32_t v, int32_t x, int32_t y);

}  // namespace outline2d
