// The directed-edge map: open addressing with linear probing, and removal by shifting the later
// entries of a run back, so that no removed slot ever lengthens a search.
#include "fill/edge_map.h"

namespace outline2d {

EdgeMap CreateEdgeMap(TessWorkspace* workspace, int32_t edgeCount) {
  // At most two thirds full: a search then probes two or three slots.
  const int64_t wanted = 3 * static_cast<int64_t>(edgeCount) / 2 + 1;
  int32_t bits = 4;
  while ((int64_t{1} << bits) < wanted) bits += 1;
  EdgeMap map;
  map.slots = WorkspaceScratch<EdgeSlot>(workspace, 1 << bits);
  map.mask = (uint32_t{1} << bits) - 1;
  map.shift = 32 - bits;
  for (uint32_t i = 0; i <= map.mask; ++i) map.slots.at[i] = EdgeSlot{kNoEdge, 0, 0};
  return map;
}

void ReleaseEdgeMap(TessWorkspace* workspace, EdgeMap* map) {
  ReleaseScratch(workspace, &map->slots);
}

void ReplaceApex(EdgeMap* map, int32_t from, int32_t to, int32_t apex) {
  map->slots.at[FindEdgeSlot(*map, DirectedKey(from, to))].apex = static_cast<uint16_t>(apex);
}

void EraseEdge(EdgeMap* map, int32_t from, int32_t to) {
  EdgeSlot* slots = map->slots.at;
  uint32_t hole = static_cast<uint32_t>(FindEdgeSlot(*map, DirectedKey(from, to)));
  for (uint32_t j = (hole + 1) & map->mask; slots[j].key != kNoEdge; j = (j + 1) & map->mask) {
    // The entry at j may fill the hole when its home slot does not lie between the two.
    const uint32_t home = HomeSlot(*map, slots[j].key);
    if (((j - home) & map->mask) >= ((j - hole) & map->mask)) {
      slots[hole] = slots[j];
      hole = j;
    }
  }
  slots[hole].key = kNoEdge;
}

bool MapSweepTriangles(TessWorkspace* workspace, EdgeMap* map) {
  const int32_t count = workspace->triangleCount;
  *map = CreateEdgeMap(workspace, 3 * count);
  const TessTriangle* triangles = workspace->triangles.at;
  for (int32_t t = 0; t < count; ++t) {
    const TessTriangle k = triangles[t];
    const bool distinct = k.a != k.b && k.b != k.c && k.a != k.c;
    if (!distinct || !InsertEdge(map, k.a, k.b, k.c) || !InsertEdge(map, k.b, k.c, k.a) ||
        !InsertEdge(map, k.c, k.a, k.b)) {
      ReleaseEdgeMap(workspace, map);
      return false;
    }
  }
  const EdgeKey* keys = workspace->constraintEdges.at;
  for (int32_t k = 0; k < workspace->constraintCount; ++k) {
    const uint32_t both[2] = {DirectedKey(keys[k].lo, keys[k].hi),
                              DirectedKey(keys[k].hi, keys[k].lo)};
    for (const uint32_t key : both) {
      const int32_t slot = FindEdgeSlot(*map, key);
      if (slot >= 0) map->slots.at[slot].constrained = 1;
    }
  }
  return true;
}

}  // namespace outline2d
