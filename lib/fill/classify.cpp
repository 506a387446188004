// Interior classification: list the final triangles once each, find the triangle across every
// side, and flood from the outer boundary in waves that flip their label at every constraint
// edge crossed (the even-odd rule). The inside is the label -1.
#include "fill/stable_sort.h"
#include "fill/tess_types.h"

namespace outline2d {

namespace {

int32_t CompareTriangles(TessTriangle x, TessTriangle y) {
  int32_t d = WrappingDifference(x.a, y.a);
  if (d == 0) d = WrappingDifference(x.b, y.b);
  if (d == 0) d = WrappingDifference(x.c, y.c);
  return d;
}

int32_t FindTriangle(const TessTriangle* list, int32_t n, TessTriangle key) {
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

inline int32_t Corner(TessTriangle t, int32_t k) {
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

int32_t FindListed(const TriangleList& triangles, TessTriangle key) {
  if (triangles.repeats) return FindTriangle(triangles.list.at, triangles.count, key);
  if (key.a >= triangles.starts.array.length - 1) return -1;
  const int32_t first = triangles.starts.at[key.a];
  const int32_t found =
      FindTriangle(triangles.list.at + first, triangles.starts.at[key.a + 1] - first, key);
  return found < 0 ? -1 : first + found;
}

// The triangle across side u->v: the one holding v->u, found by its smallest-first rotation.
int32_t NeighbourAcross(const TessWorkspace& workspace, const TriangleList& triangles, int32_t u,
                        int32_t v) {
  const int32_t x = ApexOf(workspace, v, u);
  TessTriangle key;
  if (u < x) {
    key = u < v ? TessTriangle{u, x, v} : TessTriangle{v, u, x};
  } else {
    key = x < v ? TessTriangle{x, v, u} : TessTriangle{v, u, x};
  }
  if (key.a < 0) return -1;
  return FindListed(triangles, key);
}

inline bool TriangleBefore(TessTriangle x, TessTriangle y) {
  return CompareTriangles(x, y) < 0;
}

// Every triangle once, from its smallest corner, in sorted order: the fans are visited by
// corner and each fan's own triangles sorted, which orders the whole list. More than the plain
// list's capacity pointCount * (pointCount + 1) fails as a write past that list would.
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
  const int32_t capacity = ProductLength(workspace.pointCount, workspace.pointCount + 1);
  if (n > capacity) CheckLogicalIndex(capacity, capacity);
  TriangleList triangles{WorkspaceScratch<TessTriangle>(workspacePointer, static_cast<int32_t>(n)),
                         0, WorkspaceScratch<int32_t>(workspacePointer, fans + 1), false};
  Scratch<TessTriangle> temp =
      WorkspaceScratch<TessTriangle>(workspacePointer, static_cast<int32_t>(n));
  TessTriangle* list = triangles.list.at;
  int32_t k = 0;
  for (int32_t i = 0; i < fans; ++i) {
    triangles.starts.at[i] = k;
    const VertexFan& fan = workspace.fans.at[i];
    const int32_t* entries = FanEntries(workspace, fan);
    const int32_t first = k;
    for (int32_t j = 0; j < fan.used; j += 2) {
      const int32_t m = entries[j], o = entries[j + 1];
      if (i < (m < o ? m : o)) list[k++] = TessTriangle{i, m, o};
    }
    StableSort(list + first, temp.at, k - first, TriangleBefore);
    for (int32_t t = first + 1; t < k && !triangles.repeats; ++t) {
      triangles.repeats = CompareTriangles(list[t - 1], list[t]) == 0;
    }
  }
  triangles.starts.at[fans] = k;
  triangles.count = k;
  ReleaseScratch(workspacePointer, &temp);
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
  TriangleList triangles = ExtractTriangles(workspace);
  const int32_t n = triangles.count;
  Scratch<TessTriangle> list = triangles.list;

  const int32_t sides = ProductLength(3, n);
  workspace->triangleLabels = WorkspaceArray<int32_t>(workspace, n);
  ZeroWords(workspace->triangleLabels.buffer, n);
  workspace->sideNeighbors = WorkspaceArray<int32_t>(workspace, sides);
  workspace->sideConstrained = WorkspaceArray<int32_t>(workspace, sides);
  LinkSides(workspace, triangles);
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
