// Interior classification: list the final triangles once each, find the triangle across every
// side, and flood from the outer boundary in waves that flip their label at every constraint
// edge crossed (the even-odd rule). The inside is the label -1.
#include "fill/classify.h"

#include "fill/edge_map.h"
#include "fill/fans.h"
#include "fill/limits.h"
#include "fill/stable_sort.h"
#include "fill/workspace.h"
#include "frame/bytes.h"

namespace outline2d {

namespace {

int32_t CompareTriangles(TessTriangle x, TessTriangle y) {
  int32_t d = WrappingDifference(x.a, y.a);
  if (d == 0) d = WrappingDifference(x.b, y.b);
  if (d == 0) d = WrappingDifference(x.c, y.c);
  return d;
}

TriangleIndex FindTriangle(const TessTriangle* list, int32_t n, TessTriangle key) {
  int32_t low = 0, high = n - 1;
  while (low <= high) {
    const int32_t mid = (low + high) >> 1;
    const int32_t d = CompareTriangles(list[mid], key);
    if (d == 0) return mid;
    if (d > 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return -1;
}

inline PointIndex Corner(TessTriangle t, int32_t k) {
  return k == 0 ? t.a : k == 1 ? t.b : t.c;
}

// The sorted triangles, and where each smallest corner's triangles start: with no triangle
// listed twice, a triangle is found among the few of its smallest corner. With repeats, which
// of the equal entries a search lands on decides labels, so the search by halves over the whole
// list is kept.
struct TriangleList {
  Scratch<TessTriangle> list;
  int32_t count;
  Scratch<int32_t> starts;  // by smallest corner, fans + 1 entries
  bool repeats;
};

TriangleIndex FindListed(const TriangleList& triangles, TessTriangle key) {
  if (triangles.repeats) return FindTriangle(triangles.list.at, triangles.count, key);
  if (key.a >= triangles.starts.array.length - 1) return -1;
  const int32_t first = triangles.starts.at[key.a];
  const int32_t found =
      FindTriangle(triangles.list.at + first, triangles.starts.at[key.a + 1] - first, key);
  return found < 0 ? -1 : first + found;
}

// The triangle across side u->v: the one holding v->u, found by its smallest-first rotation.
TriangleIndex NeighbourAcross(const TessWorkspace& workspace, const TriangleList& triangles,
                              PointIndex u, PointIndex v) {
  const PointIndex x = ApexOf(workspace, v, u);
  TessTriangle key;
  if (u < x) {
    key = u < v ? TessTriangle{u, x, v} : TessTriangle{v, u, x};
  } else {
    key = x < v ? TessTriangle{x, v, u} : TessTriangle{v, u, x};
  }
  if (key.a < 0) return -1;
  return FindListed(triangles, key);
}

// The rotation of a triangle that begins with its smallest corner (corners distinct).
inline TessTriangle SmallestFirst(TessTriangle t) {
  if (t.b < t.a && t.b < t.c) return TessTriangle{t.b, t.c, t.a};
  if (t.c < t.a && t.c < t.b) return TessTriangle{t.c, t.a, t.b};
  return t;
}

// A function object, so that the sorts inline it.
struct TriangleBefore {
  bool operator()(TessTriangle x, TessTriangle y) const { return CompareTriangles(x, y) < 0; }
};

// The capacity of the plain triangle list, pointCount * (pointCount + 1): more triangles fail as
// a write past it would.
void CheckListCapacity(const TessWorkspace& workspace, int64_t n) {
  const int32_t capacity = ProductLength(workspace.pointCount, workspace.pointCount + 1);
  if (n > capacity) CheckLogicalIndex(capacity, capacity);
}

// Sorts each smallest corner's triangles, which orders the whole list, and notes repeats.
void SortBySmallestCorner(TessWorkspace* workspace, TriangleList* triangles, int32_t corners) {
  Scratch<TessTriangle> temp = WorkspaceScratch<TessTriangle>(workspace, triangles->count);
  TessTriangle* list = triangles->list.at;
  for (int32_t i = 0; i < corners; ++i) {
    const int32_t first = triangles->starts.at[i], end = triangles->starts.at[i + 1];
    StableSort(list + first, temp.at, end - first, TriangleBefore{});
    for (int32_t t = first + 1; t < end && !triangles->repeats; ++t) {
      triangles->repeats = CompareTriangles(list[t - 1], list[t]) == 0;
    }
  }
  ReleaseScratch(workspace, &temp);
}

// Every triangle once, from its smallest corner, in sorted order: the fans are visited by
// corner and each fan's own triangles sorted.
TriangleList ExtractTriangles(TessWorkspace* workspacePointer) {
  const TessWorkspace& workspace = *workspacePointer;
  const int32_t fans = workspace.fans.array.length;
  int64_t n = 0;
  for (int32_t i = 0; i < fans; ++i) {
    const VertexFan& fan = workspace.fans.at[i];
    const int32_t* entries = FanEntries(workspace, fan);
    for (int32_t j = 0; j < fan.used; j += 2) {
      const int32_t m = entries[j], o = entries[j + 1];
      if (i < (m < o ? m : o)) n += 1;
    }
  }
  CheckListCapacity(workspace, n);
  TriangleList triangles{WorkspaceScratch<TessTriangle>(workspacePointer, static_cast<int32_t>(n)),
                         static_cast<int32_t>(n),
                         WorkspaceScratch<int32_t>(workspacePointer, fans + 1), false};
  TessTriangle* list = triangles.list.at;
  int32_t k = 0;
  for (int32_t i = 0; i < fans; ++i) {
    triangles.starts.at[i] = k;
    const VertexFan& fan = workspace.fans.at[i];
    const int32_t* entries = FanEntries(workspace, fan);
    for (int32_t j = 0; j < fan.used; j += 2) {
      const int32_t m = entries[j], o = entries[j + 1];
      if (i < (m < o ? m : o)) list[k++] = TessTriangle{i, m, o};
    }
  }
  triangles.starts.at[fans] = k;
  SortBySmallestCorner(workspacePointer, &triangles, fans);
  return triangles;
}

// The same list from the triangles the flips kept up to date beside the edge table, each
// turned to begin with its smallest corner. No triangle repeats there.
//
// Each entry also carries, until LinkMappedSides has read it, where it came from: the mapped
// triangle m and the turn r (its corner r is the entry's first), as 3m + r in the high half of
// the first corner. Corners are below 65535 and m below 21845, so both halves fit. The sides of
// the mapped triangle then give the entry's edges without a search of the edge table.
TriangleList ExtractMappedTriangles(TessWorkspace* workspace) {
  const int32_t corners = workspace->pointCount;
  const int32_t count = workspace->triangleCount;
  CheckListCapacity(*workspace, count);
  TriangleList triangles{WorkspaceScratch<TessTriangle>(workspace, count), count,
                         WorkspaceScratch<int32_t>(workspace, corners + 1), false};
  int32_t* starts = triangles.starts.at;
  FillBytes(starts, 0, 4 * (static_cast<int64_t>(corners) + 1));
  const TessTriangle* mapped = workspace->triangles.at;
  // Each corner's count becomes where its triangles end, and the triangles are placed from the
  // last one back, which leaves where they start.
  for (int32_t t = 0; t < count; ++t) starts[SmallestFirst(mapped[t]).a] += 1;
  int32_t end = 0;
  for (int32_t v = 0; v < corners; ++v) {
    end += starts[v];
    starts[v] = end;
  }
  starts[corners] = end;
  TessTriangle* list = triangles.list.at;
  for (int32_t t = count - 1; t >= 0; --t) {
    const TessTriangle k = mapped[t];
    const int32_t turn = k.b < k.a && k.b < k.c ? 1 : k.c < k.a && k.c < k.b ? 2 : 0;
    const TessTriangle turned = SmallestFirst(k);
    const uint32_t from = static_cast<uint32_t>(3 * t + turn) << 16;
    list[--starts[turned.a]] = TessTriangle{
        static_cast<int32_t>(from | static_cast<uint32_t>(turned.a)), turned.b, turned.c};
  }
  // Within one smallest corner the order is that of the other two corners (no two entries
  // share both there).
  Scratch<TessTriangle> temp = WorkspaceScratch<TessTriangle>(workspace, count);
  for (int32_t v = 0; v < corners; ++v) {
    const int32_t first = starts[v], end = starts[v + 1];
    if (end - first < 2) continue;
    StableSort(list + first, temp.at, end - first,
               [](TessTriangle x, TessTriangle y) { return x.b != y.b ? x.b < y.b : x.c < y.c; });
  }
  ReleaseScratch(workspace, &temp);
  return triangles;
}

struct IntStack {
  NativeArray entries;
  int32_t count;
};

inline void PushEntry(IntStack* stack, int32_t value) {
  CheckedWrite(stack->entries, stack->count, value);
  stack->count += 1;
}

// Side adjacency and constraint flags.
void LinkSides(TessWorkspace* workspace, const TriangleList& triangles) {
  int32_t* neighbours = ElementsOf<int32_t>(workspace->sideNeighbors);
  int32_t* constrainedSides = ElementsOf<int32_t>(workspace->sideConstrained);
  const TessTriangle* list = triangles.list.at;
  for (int32_t t = 0; t < triangles.count; ++t) {
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t u = Corner(list[t], k), v = Corner(list[t], (k + 1) % 3);
      neighbours[3 * t + k] = NeighbourAcross(*workspace, triangles, u, v);
      constrainedSides[3 * t + k] =
          IsConstraintEdge(*workspace, u < v ? u : v, u < v ? v : u) ? 1 : 0;
    }
  }
}

// The same tables from the edge table: the triangle across u->v holds v->u, and the table names
// it by its place among the mapped triangles, which `listed` turns into its place in the sorted
// list. Each entry's sides are those of the mapped triangle it came from (ExtractMappedTriangles),
// from its corner r on; the origins are cleared from the entries here.
void LinkMappedSides(TessWorkspace* workspace, const TriangleList& triangles) {
  const EdgeMap& map = workspace->edgeMap;
  int32_t* neighbours = ElementsOf<int32_t>(workspace->sideNeighbors);
  int32_t* constrainedSides = ElementsOf<int32_t>(workspace->sideConstrained);
  TessTriangle* list = triangles.list.at;
  Scratch<int32_t> listed = WorkspaceScratch<int32_t>(workspace, triangles.count);
  auto originOf = [](const TessTriangle& t) { return static_cast<uint32_t>(t.a) >> 16; };
  for (int32_t t = 0; t < triangles.count; ++t) listed.at[originOf(list[t]) / 3] = t;
  for (int32_t t = 0; t < triangles.count; ++t) {
    const uint32_t origin = originOf(list[t]);
    const EdgeIndex* sides = map.sides.at + 3 * (origin / 3);
    const int32_t turn = static_cast<int32_t>(origin % 3);
    list[t].a = static_cast<int32_t>(static_cast<uint32_t>(list[t].a) & 0xFFFFu);
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t u = Corner(list[t], k), v = Corner(list[t], (k + 1) % 3);
      const int32_t edge = sides[(turn + k) % 3];
      neighbours[3 * t + k] =
          ApexOn(map, edge, v, u) < 0 ? -1 : listed.at[TriangleOn(map, edge, v, u)];
      constrainedSides[3 * t + k] = map.edges.at[edge].constrained;
    }
  }
  ReleaseScratch(workspace, &listed);
}

// Boundary triangles seed the first wave (+1) or, behind a constraint side, the second.
void SeedFromBoundary(TessWorkspace* workspace, int32_t n, IntStack* seeds, IntStack* flood) {
  const int32_t* neighbours = ElementsOf<int32_t>(workspace->sideNeighbors);
  const int32_t* constrainedSides = ElementsOf<int32_t>(workspace->sideConstrained);
  for (int32_t t = 0; t < n; ++t) {
    for (int32_t k = 0; k < 3; ++k) {
      if (neighbours[3 * t + k] != -1) continue;
      if (constrainedSides[3 * t + k] == 1) {
        PushEntry(seeds, t);
      } else {
        PushEntry(flood, t);
        CheckedWrite(workspace->triangleLabels, t, 1);
      }
    }
  }
}

void FloodWaves(TessWorkspace* workspace, IntStack* seeds, IntStack* flood) {
  if (seeds->count == 0 && flood->count == 0) return;
  int32_t* labels = ElementsOf<int32_t>(workspace->triangleLabels);
  const int32_t* neighbours = ElementsOf<int32_t>(workspace->sideNeighbors);
  const int32_t* constrainedSides = ElementsOf<int32_t>(workspace->sideConstrained);
  const int32_t* floodEntries = ElementsOf<int32_t>(flood->entries);
  int32_t label = 1;
  for (;;) {
    while (flood->count > 0) {
      flood->count -= 1;
      const int32_t t = floodEntries[flood->count];
      if (labels[t] == -label) continue;  // reached by the previous wave
      labels[t] = label;
      for (int32_t k = 0; k < 3; ++k) {
        const int32_t s = neighbours[3 * t + k];
        if (s < 0 || labels[s] != 0) continue;
        if (constrainedSides[3 * t + k] == 1) {
          PushEntry(seeds, s);
        } else {
          PushEntry(flood, s);
          labels[s] = label;
        }
      }
    }
    if (seeds->count == 0) return;
    CopyArrayRangeOf<int32_t>(seeds->entries, 0, flood->entries, 0, seeds->count);
    flood->count = seeds->count;
    seeds->count = 0;
    label = -label;
  }
}

}  // namespace

Scratch<TessTriangle> CollectInterior(TessWorkspace* workspace, int32_t* keptCount) {
  const bool mapped = workspace->edgeMap.slots.at != nullptr;
  TriangleList triangles = mapped ? ExtractMappedTriangles(workspace) : ExtractTriangles(workspace);
  ReleaseScratch(workspace, &workspace->triangles);
  const int32_t n = triangles.count;
  Scratch<TessTriangle> list = triangles.list;

  const int32_t sides = ProductLength(3, n);
  workspace->triangleLabels = WorkspaceArray<int32_t>(workspace, n);
  FillBytes(workspace->triangleLabels.buffer, 0, 4 * static_cast<int64_t>(n));
  workspace->sideNeighbors = WorkspaceArray<int32_t>(workspace, sides);
  workspace->sideConstrained = WorkspaceArray<int32_t>(workspace, sides);
  if (mapped) {
    LinkMappedSides(workspace, triangles);
  } else {
    LinkSides(workspace, triangles);
  }
  ReleaseScratch(workspace, &triangles.starts);
  // The flood needs only the side tables: the fans and keys go before its stacks come.
  DisposeFans(workspace);
  IntStack seeds{WorkspaceArray<int32_t>(workspace, sides), 0};
  IntStack flood{WorkspaceArray<int32_t>(workspace, sides), 0};
  SeedFromBoundary(workspace, n, &seeds, &flood);
  FloodWaves(workspace, &seeds, &flood);
  ArenaRelease(&workspace->arena, &flood.entries);
  ArenaRelease(&workspace->arena, &seeds.entries);

  // The inside triangles to the front, in sorted order.
  const int32_t* labels = ElementsOf<int32_t>(workspace->triangleLabels);
  int32_t k = 0;
  for (int32_t t = 0; t < n; ++t) {
    if (labels[t] == -1) list.at[k++] = list.at[t];
  }
  *keptCount = k;
  return list;
}

}  // namespace outline2d
