// The triangulation as a map from every directed edge to the third corner of the triangle that
// holds it: the apex of a->b is c for the triangle (a, b, c).
//
// The fans answer the same question by scanning the pairs around a point, and where a directed
// edge belongs to two triangles, which one a scan meets first depends on the pairs' order. Where
// none does (every triangulation of distinct points that is not tangled), the answers are unique,
// the order decides nothing, and the map gives them in constant time. The map refuses the first
// repeated edge, so that its caller can fall back to the fans.
#pragma once

#include "fill/tess_types.h"

namespace outline2d {

inline constexpr uint32_t kNoEdge = 0xFFFFFFFFu;

// Point indices are below 65535, so an edge fits 32 bits and never reads as kNoEdge.
inline uint32_t DirectedKey(int32_t from, int32_t to) {
  return static_cast<uint32_t>(from) << 16 | static_cast<uint32_t>(to);
}

// The hash scaled to the slot count, which need not be a power of two.
inline uint32_t HomeSlot(const EdgeMap& map, uint32_t key) {
  return static_cast<uint32_t>((uint64_t{key * 0x9E3779B1u} * map.count) >> 32);
}
inline uint32_t NextSlot(const EdgeMap& map, uint32_t slot) {
  return slot + 1 == map.count ? 0 : slot + 1;
}

// The slot holding `key`, or -1.
inline int32_t FindEdgeSlot(const EdgeMap& map, uint32_t key) {
  const EdgeSlot* slots = map.slots.at;
  for (uint32_t i = HomeSlot(map, key);; i = NextSlot(map, i)) {
    if (slots[i].key == key) return static_cast<int32_t>(i);
    if (slots[i].key == kNoEdge) return -1;
  }
}

inline int32_t TriangleOf(const EdgeSlot& slot) {
  return slot.tag >> 1;
}
inline bool IsConstrained(const EdgeSlot& slot) {
  return (slot.tag & 1) != 0;
}
inline uint16_t TagOf(int32_t triangle, bool constrained) {
  return static_cast<uint16_t>(triangle << 1 | (constrained ? 1 : 0));
}

// The apex of the edge in `slot`, or -1 when the slot is -1 (no triangle holds the edge) or the
// edge is a constraint edge: the far corner of a side that may be flipped.
inline int32_t FreeApexAt(const EdgeMap& map, int32_t slot) {
  return slot < 0 || IsConstrained(map.slots.at[slot]) ? -1 : map.slots.at[slot].apex;
}

// Adds from->to, held by `triangle`; false, changing nothing, when a triangle already holds it.
inline bool InsertEdge(EdgeMap* map, int32_t from, int32_t to, int32_t apex, int32_t triangle,
                       bool constrained) {
  const uint32_t key = DirectedKey(from, to);
  EdgeSlot* slots = map->slots.at;
  uint32_t i = HomeSlot(*map, key);
  for (; slots[i].key != kNoEdge; i = NextSlot(*map, i)) {
    if (slots[i].key == key) return false;
  }
  slots[i] = EdgeSlot{key, static_cast<uint16_t>(apex), TagOf(triangle, constrained)};
  return true;
}

// A map with room for `edgeCount` directed edges, all slots empty.
EdgeMap CreateEdgeMap(TessWorkspace* workspace, int32_t edgeCount);
void ReleaseEdgeMap(TessWorkspace* workspace, EdgeMap* map);
// Gives an edge the map holds a new apex and holding triangle; returns its slot.
int32_t ReplaceSide(EdgeMap* map, int32_t from, int32_t to, int32_t apex, int32_t triangle);
// Removes an edge the map holds, or the entry of a slot; either may move other entries.
void EraseEdge(EdgeMap* map, int32_t from, int32_t to);
void EraseSlot(EdgeMap* map, int32_t slot);
// The map of the sweep's triangles, each side held by its triangle's index in `triangles`, with
// the constraint set's edges marked; false (and the map released) when a triangle has two equal
// corners or a directed edge repeats.
bool MapSweepTriangles(TessWorkspace* workspace, EdgeMap* map);

}  // namespace outline2d
