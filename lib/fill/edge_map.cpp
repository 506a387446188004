// The edge table: the fill's open-addressing table (open_table.h) for the keys, with removal by
// shifting the later entries of a run back, so that no removed slot ever lengthens a search.
// Records never move: a flip only rewrites them, so the flips and the flood may hold on to
// record numbers.
#include "fill/edge_map.h"

#include "fill/workspace.h"
#include "frame/bytes.h"

namespace outline2d {

namespace {

// Room for `keys` keys, all slots empty: at most two thirds full, and a third for the usual
// triangulation, whose sides are mostly shared by two triangles. Every flip looks up and rekeys
// an edge, and the searches that end at an empty slot get long quickly as a linear probe fills
// up. The slot count need not be a power of two, so the table takes no more room than that asks.
void CreateSlots(TessWorkspace* workspace, EdgeMap* map, int32_t keys) {
  const uint32_t count = static_cast<uint32_t>(keys + keys / 2 + 16);
  map->slots = WorkspaceScratch<EdgeSlot>(workspace, static_cast<int32_t>(count));
  map->table = OpenTable<EdgeSlot, ScaledShape>{map->slots.at, ScaledShape{count}};
  // An empty slot, {kNoEdge, -1}, is all ones.
  FillBytes(map->slots.at, 0xFF, static_cast<int64_t>(count) * sizeof(EdgeSlot));
}

// The record of u-v, added as record `next` when the table lacks it.
[[gnu::always_inline]] inline EdgeIndex FindOrAddEdge(EdgeMap* map, PointIndex u, PointIndex v,
                                                      EdgeIndex next) {
  EdgeSlot& slot = map->table.slots[SlotOfEdge(*map, u, v)];
  if (!slot.Empty()) return slot.edge;
  slot = EdgeSlot{EdgeKeyOf(u, v), next};
  return next;
}

void RemoveEdge(EdgeMap* map, PointIndex u, PointIndex v) {
  const ScaledShape shape = map->table.shape;
  map->table.RemoveAt(SlotOfEdge(*map, u, v),
                      [shape](const EdgeSlot& slot) { return shape.Home(slot.key); });
}

inline PointIndex CornerOf(const TessTriangle& t, int32_t k) {
  return k == 0 ? t.a : k == 1 ? t.b : t.c;
}

// The sides' records: the keys first, numbered as they come, then the records for the count
// found. False at a triangle with two equal corners.
bool NumberSides(TessWorkspace* workspace, EdgeMap* map, int32_t* edgeCount) {
  const int32_t count = workspace->triangleCount;
  const TessTriangle* triangles = workspace->triangles.at;
  EdgeIndex* sides = map->sides.at;
  EdgeIndex next = 0;
  for (int32_t t = 0; t < count; ++t) {
    const TessTriangle k = triangles[t];
    if (k.a == k.b || k.b == k.c || k.a == k.c) return false;
    for (int32_t j = 0; j < 3; ++j) {
      const EdgeIndex edge =
          FindOrAddEdge(map, CornerOf(k, j), CornerOf(k, j == 2 ? 0 : j + 1), next);
      next += edge == next ? 1 : 0;
      sides[3 * t + j] = edge;
    }
  }
  *edgeCount = next;
  return true;
}

// Fills the records; false when a direction is held twice.
bool HoldSides(TessWorkspace* workspace, EdgeMap* map) {
  const int32_t count = workspace->triangleCount;
  const TessTriangle* triangles = workspace->triangles.at;
  for (int32_t t = 0; t < count; ++t) {
    const TessTriangle k = triangles[t];
    for (int32_t j = 0; j < 3; ++j) {
      const PointIndex from = CornerOf(k, j), to = CornerOf(k, j == 2 ? 0 : j + 1);
      const EdgeIndex edge = map->sides.at[3 * t + j];
      if (ApexOn(*map, edge, from, to) >= 0) return false;
      SetSide(map, edge, from, to, CornerOf(k, j == 0 ? 2 : j - 1), t);
    }
  }
  return true;
}

void MarkConstraints(TessWorkspace* workspace, EdgeMap* map) {
  const EdgeKey* keys = workspace->constraintEdges.at;
  map->holdsConstraints = true;
  for (int32_t k = 0; k < workspace->constraintCount; ++k) {
    if (keys[k].lo == keys[k].hi) continue;  // never a side
    const EdgeIndex edge = FindEdge(*map, keys[k].lo, keys[k].hi);
    if (edge >= 0) map->edges.at[edge].constrained = 1;
    map->holdsConstraints = map->holdsConstraints && edge >= 0;
  }
}

}  // namespace

void ReleaseEdgeMap(TessWorkspace* workspace, EdgeMap* map) {
  ReleaseScratch(workspace, &map->edges);
  ReleaseScratch(workspace, &map->slots);
  ReleaseScratch(workspace, &map->sides);
}

bool MapSweepTriangles(TessWorkspace* workspace, EdgeMap* map) {
  const int32_t count = workspace->triangleCount;
  *map = EdgeMap{};
  map->sides = WorkspaceScratch<EdgeIndex>(workspace, 3 * count);
  CreateSlots(workspace, map, 3 * count);
  int32_t edgeCount = 0;
  bool held = NumberSides(workspace, map, &edgeCount);
  if (held) {
    map->edges = WorkspaceScratch<EdgeRecord>(workspace, edgeCount);
    for (int32_t e = 0; e < edgeCount; ++e) {
      map->edges.at[e] = EdgeRecord{{kNoCorner, kNoCorner}, {0, 0}, 0, 0};
    }
    held = HoldSides(workspace, map);
  }
  if (!held) {
    ReleaseEdgeMap(workspace, map);
    return false;
  }
  MarkConstraints(workspace, map);
  return true;
}

bool RekeyEdge(EdgeMap* map, EdgeIndex edge, PointIndex u, PointIndex v, PointIndex x,
               PointIndex y) {
  // A record found for x-y is another edge's (x-y is not u-v): nothing has changed then.
  if (FindOrAddEdge(map, x, y, edge) != edge) return false;
  // Removal may move the new key's entry, never a record.
  RemoveEdge(map, u, v);
  return true;
}

}  // namespace outline2d
