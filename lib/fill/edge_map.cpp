// The directed-edge map: open addressing with linear probing, and removal by shifting the later
// entries of a run back, so that no removed slot ever lengthens a search.
#include "fill/edge_map.h"

namespace outline2d {

EdgeMap CreateEdgeMap(TessWorkspace* workspace, int32_t edgeCount) {
  // At most a third full: every flip makes several searches that end at an empty slot, and
  // those get long quickly as a linear probe fills up (two thirds full runs a holes outline's
  // flips a third slower). The slot count need not be a power of two, so the table takes
  // no more room than that asks.
  EdgeMap map;
  map.holdsConstraints = false;
  map.count = static_cast<uint32_t>(3 * static_cast<int64_t>(edgeCount) + 16);
  map.slots = WorkspaceScratch<EdgeSlot>(workspace, static_cast<int32_t>(map.count));
  for (uint32_t i = 0; i < map.count; ++i) map.slots.at[i] = EdgeSlot{kNoEdge, 0, 0};
  return map;
}

void ReleaseEdgeMap(TessWorkspace* workspace, EdgeMap* map) {
  ReleaseScratch(workspace, &map->slots);
}

int32_t ReplaceSide(EdgeMap* map, int32_t from, int32_t to, int32_t apex, int32_t triangle) {
  const int32_t at = FindEdgeSlot(*map, DirectedKey(from, to));
  EdgeSlot& slot = map->slots.at[at];
  slot = EdgeSlot{slot.key, static_cast<uint16_t>(apex), TagOf(triangle, IsConstrained(slot))};
  return at;
}

void EraseEdge(EdgeMap* map, int32_t from, int32_t to) {
  EraseSlot(map, FindEdgeSlot(*map, DirectedKey(from, to)));
}

void EraseSlot(EdgeMap* map, int32_t slot) {
  EdgeSlot* slots = map->slots.at;
  uint32_t hole = static_cast<uint32_t>(slot);
  // How far j lies ahead of a slot, round the end of the table.
  auto ahead = [map](uint32_t j, uint32_t slot) {
    return j >= slot ? j - slot : j + map->count - slot;
  };
  for (uint32_t j = NextSlot(*map, hole); slots[j].key != kNoEdge; j = NextSlot(*map, j)) {
    // The entry at j may fill the hole when its home slot does not lie between the two.
    if (ahead(j, HomeSlot(*map, slots[j].key)) >= ahead(j, hole)) {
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
    if (!distinct || !InsertEdge(map, k.a, k.b, k.c, t, false) ||
        !InsertEdge(map, k.b, k.c, k.a, t, false) || !InsertEdge(map, k.c, k.a, k.b, t, false)) {
      ReleaseEdgeMap(workspace, map);
      return false;
    }
  }
  const EdgeKey* keys = workspace->constraintEdges.at;
  map->holdsConstraints = true;
  for (int32_t k = 0; k < workspace->constraintCount; ++k) {
    const uint32_t both[2] = {DirectedKey(keys[k].lo, keys[k].hi),
                              DirectedKey(keys[k].hi, keys[k].lo)};
    bool held = keys[k].lo == keys[k].hi;  // never a side
    for (const uint32_t key : both) {
      const int32_t slot = FindEdgeSlot(*map, key);
      if (slot >= 0) map->slots.at[slot].tag |= 1;
      held = held || slot >= 0;
    }
    map->holdsConstraints = map->holdsConstraints && held;
  }
  return true;
}

}  // namespace outline2d
