// Interior classification: list the final triangles once each, find the triangle across every
// side, and flood from the outer boundary in waves that flip their label at every constraint
// edge crossed (the even-odd rule). The inside is the label -1.
#include "fill_oracle/tess_types.h"

namespace outline2d::oracle {

namespace {

// Orders by a, then b, then c; callers use only the sign or a zero. SortTriangles and FindTriangle
// must share this order, or the binary search would miss triangles that are in the list.
int32_t CompareTriangles(TessTriangle x, TessTriangle y) {
  int32_t d = WrappingDifference(x.a, y.a);
  if (d == 0) d = WrappingDifference(x.b, y.b);
  if (d == 0) d = WrappingDifference(x.c, y.c);
  return d;
}

// The same cyclic order, starting with the smallest corner.
TessTriangle RotateSmallestFirst(TessTriangle t) {
  // {5, 2, 7} becomes {2, 7, 5} here, and {5, 7, 2} becomes {2, 5, 7} on the next line. When b and
  // c tie below a, the second test takes the triangle.
  if (t.b < t.c && t.b < t.a) return TessTriangle{t.b, t.c, t.a};
  if (t.c <= t.b && t.c < t.a) return TessTriangle{t.c, t.a, t.b};
  return t;
}

// Insertion sort of the first n entries only; the list is allocated with more room than that, and
// the tail must stay out of the order.
void SortTriangles(const NativeArray& list, int32_t n) {
  for (int32_t i = 1; i < n; ++i) {
    const TessTriangle key = CheckedRead<TessTriangle>(list, i);
    int32_t j = i - 1;
    for (; j >= 0; --j) {
      const TessTriangle other = CheckedRead<TessTriangle>(list, j);
      if (CompareTriangles(other, key) <= 0) break;
      CheckedWrite(list, j + 1, other);
    }
    CheckedWrite(list, j + 1, key);
  }
}

// Binary search over the first n entries, which must already be sorted and smallest-first. Returns
// the position, or -1 when the key is absent or n is 0.
int32_t FindTriangle(const NativeArray& list, int32_t n, TessTriangle key) {
  int32_t low = 0, high = n - 1;
  while (low <= high) {
    const int32_t mid = (low + high) >> 1;
    const int32_t d = CompareTriangles(CheckedRead<TessTriangle>(list, mid), key);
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

// The triangle across side u->v: the one holding v->u, found by its smallest-first rotation.
int32_t NeighbourAcross(const TessWorkspace& workspace, const NativeArray& list, int32_t n,
                        int32_t u, int32_t v) {
  // The fan of u is searched for a pair (x, v), which stands for the triangle u, x, v and so
  // contains the side v->u. With u = 4, v = 2 and x = 7 the key becomes {2, 4, 7}.
  const int32_t x = ApexOf(workspace, v, u);
  TessTriangle key;
  if (u < x) {
    key = u < v ? TessTriangle{u, x, v} : TessTriangle{v, u, x};
  } else {
    key = x < v ? TessTriangle{x, v, u} : TessTriangle{v, u, x};
  }
  // A missing apex is -1, which compares below any point and so lands in key.a; the side is then
  // on the border.
  if (key.a < 0) return -1;
  return FindTriangle(list, n, key);
}

struct IntStack {
  NativeArray entries;
  int32_t count;
};

// The stack never grows: entries must have been allocated with room for every push, and count is
// both the height and the next free slot.
inline void PushEntry(IntStack* stack, int32_t value) {
  CheckedWrite(stack->entries, stack->count, value);
  stack->count += 1;
}

// Side adjacency and constraint flags; boundary triangles seed the first wave (+1) or, behind a
// constraint side, the second.
void LinkSides(TessWorkspace* workspace, const NativeArray& list, int32_t n, IntStack* seeds,
               IntStack* flood) {
  for (int32_t t = 0; t < n; ++t) {
    const TessTriangle triangle = CheckedRead<TessTriangle>(list, t);
    for (int32_t k = 0; k < 3; ++k) {
      // Side k runs from corner k to the next corner, and its data lives at 3 * t + k in both side
      // arrays. FloodWaves relies on the same layout.
      const int32_t u = Corner(triangle, k), v = Corner(triangle, (k + 1) % 3);
      const int32_t neighbour = NeighbourAcross(*workspace, list, n, u, v);
      // Constraint keys are stored with the smaller point first, so the side's direction has to be
      // dropped before the lookup.
      const bool constrained = IsConstraintEdge(*workspace, u < v ? u : v, u < v ? v : u);
      CheckedWrite(workspace->sideNeighbors, 3 * t + k, neighbour);
      CheckedWrite(workspace->sideConstrained, 3 * t + k, constrained ? 1 : 0);
      if (neighbour != -1) continue;
      if (constrained) {
        PushEntry(seeds, t);
      } else {
        PushEntry(flood, t);
        // A triangle with both an open and a constrained border side enters both stacks. This
        // early label of 1 makes the second wave skip it.
        CheckedWrite(workspace->triangleLabels, t, 1);
      }
    }
  }
}

// Each wave empties flood under one label while collecting in seeds the triangles behind
// constraint sides, which become the next wave. For a square with a square hole whose outer sides
// are constraints, the first wave is empty, the second labels the body -1, and the third labels
// the hole 1.
void FloodWaves(TessWorkspace* workspace, IntStack* seeds, IntStack* flood) {
  if (seeds->count == 0 && flood->count == 0) return;
  const NativeArray& labels = workspace->triangleLabels;
  int32_t label = 1;
  for (;;) {
    while (flood->count > 0) {
      flood->count -= 1;
      const int32_t t = CheckedRead<int32_t>(flood->entries, flood->count);
      if (CheckedRead<int32_t>(labels, t) == -label) continue;  // reached by the previous wave
      CheckedWrite(labels, t, label);
      for (int32_t k = 0; k < 3; ++k) {
        const int32_t s = CheckedRead<int32_t>(workspace->sideNeighbors, 3 * t + k);
        // Skips border sides and triangles that already have a label; 0 means not reached yet.
        if (s < 0 || CheckedRead<int32_t>(labels, s) != 0) continue;
        if (CheckedRead<int32_t>(workspace->sideConstrained, 3 * t + k) == 1) {
          // The triangle stays unlabelled here, so this wave may still reach it through an open
          // side. If it does, the next wave finds the opposite label and drops the entry.
          PushEntry(seeds, s);
        } else {
          PushEntry(flood, s);
          CheckedWrite(labels, s, label);
        }
      }
    }
    if (seeds->count == 0) return;
    // flood is empty at this point, so the seeds can be written over it from slot 0.
    for (int32_t i = 0; i < seeds->count; ++i) {
      CheckedWrite(flood->entries, i, CheckedRead<int32_t>(seeds->entries, i));
    }
    flood->count = seeds->count;
    seeds->count = 0;
    label = -label;
  }
}

}  // namespace

// Every triangle sits in the fans of its three corners but is taken only from that of its
// smallest. For 4, 2, 7 the fan of 2 holds (7, 4) and gives {2, 7, 4}, while the fans of 4 and 7
// fail the test. A triangle whose smallest corner occurs twice is dropped. The caller disposes the
// list.
NativeArray ExtractTriangles(const TessWorkspace& workspace, int32_t* count) {
  NativeArray list = CreateArrayOf<TessTriangle>(
      ProductLength(workspace.pointCount, workspace.pointCount + 1), workspace.allocator, kCleared);
  int32_t n = 0;
  for (int32_t i = 0; i < workspace.halfEdgeCount; ++i) {
    const VertexFan fan = CheckedRead<VertexFan>(workspace.vertexFans, i);
    for (int32_t j = 0; j < fan.used; j += 2) {
      const int32_t m = CheckedRead<int32_t>(fan.slice, j);
      const int32_t o = CheckedRead<int32_t>(fan.slice, j + 1);
      if (i < (m < o ? m : o)) {
        CheckedWrite(list, n, TessTriangle{i, m, o});
        n += 1;
      }
    }
  }
  *count = n;
  return list;
}

NativeArray LabelTriangles(TessWorkspace* workspace, int32_t* count) {
  NativeArray list = ExtractTriangles(*workspace, count);
  const int32_t n = *count;
  for (int32_t t = 0; t < n; ++t) {
    // NeighbourAcross builds its keys smallest corner first, so the list must have that form
    // before it is sorted and searched.
    CheckedWrite(list, t, RotateSmallestFirst(CheckedRead<TessTriangle>(list, t)));
  }
  SortTriangles(list, n);

  // This label is the allocator given to the arrays, not a triangle label of the flood.
  const int32_t label = workspace->allocator;
  const int32_t sides = ProductLength(3, n);
  // Must start cleared, because the flood reads 0 as unreached. Entry t belongs to position t of
  // the sorted list, so the list must not be reordered afterwards.
  workspace->triangleLabels = CreateArrayOf<int32_t>(n, label, kCleared);
  workspace->sideNeighbors = CreateArrayOf<int32_t>(sides, label, kCleared);
  workspace->sideConstrained = CreateArrayOf<int32_t>(sides, label, kCleared);
  IntStack seeds{CreateArrayOf<int32_t>(sides, label, kCleared), 0};
  IntStack flood{CreateArrayOf<int32_t>(sides, label, kCleared), 0};
  LinkSides(workspace, list, n, &seeds, &flood);
  FloodWaves(workspace, &seeds, &flood);
  DisposeArray(&flood.entries);
  DisposeArray(&seeds.entries);
  return list;
}

NativeArray CollectInterior(TessWorkspace* workspace, int32_t* keptCount) {
  int32_t n = 0;
  NativeArray list = LabelTriangles(workspace, &n);
  NativeArray kept = CreateArrayOf<TessTriangle>(n, workspace->allocator, kCleared);
  int32_t k = 0;
  for (int32_t t = 0; t < n; ++t) {
    // Drops both the outside label 1 and the 0 of triangles no wave reached. The kept ones stay in
    // sorted order, which fixes the order of the emitted indices.
    if (CheckedRead<int32_t>(workspace->triangleLabels, t) != -1) continue;
    CheckedWrite(kept, k, CheckedRead<TessTriangle>(list, t));
    k += 1;
  }
  DisposeArray(&list);
  *keptCount = k;
  return kept;
}

}  // namespace outline2d::oracle
