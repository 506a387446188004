// Vertex fans (the triangles around each point, as pairs of the other two corners) and the
// sorted set of constraint edges: the two questions the flips and the flood ask, answered from
// fixed windows of one pool so that no flip allocates.
#include "fill_oracle/tess_types.h"

namespace outline2d::oracle {

namespace {

// Orders by lo, then hi. SortKeys and the search in IsConstraintEdge both depend on it.
inline int32_t CompareKeys(EdgeKey x, EdgeKey y) {
  const int32_t d = WrappingDifference(x.lo, y.lo);
  return d != 0 ? d : WrappingDifference(x.hi, y.hi);
}

void SortKeys(const NativeArray& keys) {
  for (int32_t i = 1; i < keys.length; ++i) {
    const EdgeKey key = CheckedRead<EdgeKey>(keys, i);
    int32_t j = i - 1;
    for (; j >= 0; --j) {
      const EdgeKey other = CheckedRead<EdgeKey>(keys, j);
      if (CompareKeys(other, key) <= 0) break;
      CheckedWrite(keys, j + 1, other);
    }
    CheckedWrite(keys, j + 1, key);
  }
}

// Returns a copy of the record, but its slice still refers to the shared pool. Entries written
// through the copy land in the pool at once, whereas a changed used count is lost unless the
// record is written back.
inline VertexFan FanOf(const TessWorkspace& workspace, int32_t point) {
  return CheckedRead<VertexFan>(workspace.vertexFans, point);
}

inline void Append(VertexFan* fan, int32_t value) {
  CheckedWrite(fan->slice, fan->used, value);
  fan->used += 1;
}

// Normalises the caller's edges in place and collects their distinct keys, sorted.
void BuildConstraintSet(TessWorkspace* workspace, const NativeArray& edges, int32_t edgeCount) {
  const int32_t label = workspace->allocator;
  NativeArray list = CreateArrayOf<EdgeKey>(workspace->halfEdgeCount, label, kCleared);
  int32_t count = 0;
  for (int32_t i = 0; i < edgeCount; ++i) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(edges, i);
    const int32_t u = edge.start, v = edge.end;
    const EdgeKey key{u < v ? u : v, u > v ? u : v};
    // The caller's array is changed: an edge (7, 3) is stored back as (3, 7), so its direction is
    // gone afterwards.
    CheckedWrite(edges, i, OutlineEdge{key.lo, key.hi});
    AddUniqueEdgeKey(list, key, &count);
  }
  // Cut to the exact count, because IsConstraintEdge and SortKeys take the array's length as the
  // number of keys; spare cleared entries would pass for edges (0, 0).
  workspace->constraintEdges = CreateArrayOf<EdgeKey>(count, label, kCleared);
  for (int32_t i = 0; i < count; ++i) {
    CheckedWrite(workspace->constraintEdges, i, CheckedRead<EdgeKey>(list, i));
  }
  DisposeArray(&list);
  SortKeys(workspace->constraintEdges);
}

}  // namespace

// Linear scan, so building a set takes quadratic time. Keys must already have the smaller point in
// lo, or the two directions of an edge would count as different.
void AddUniqueEdgeKey(const NativeArray& list, EdgeKey key, int32_t* count) {
  for (int32_t i = 0; i < *count; ++i) {
    const EdgeKey other = CheckedRead<EdgeKey>(list, i);
    if (other.lo == key.lo && other.hi == key.hi) return;
  }
  const int32_t at = *count;
  *count = at + 1;
  CheckedWrite(list, at, key);
}

void BuildFanAdjacency(TessWorkspace* workspace, const NativeArray& edges, int32_t edgeCount) {
  const int32_t h = 3 * workspace->triangleCount;
  const int32_t label = workspace->allocator;
  // Set before BuildConstraintSet runs, since that sizes its key list from this count.
  workspace->halfEdgeCount = h;
  workspace->vertexFans = CreateArrayOf<VertexFan>(h, label, kCleared);
  // h windows of h entries each. With two triangles h is 6, the pool has 36 entries and the fan of
  // point 4 owns 24 to 29. A point in every triangle needs two entries for each, which fits in the
  // three per triangle a window has.
  workspace->fanPool = CreateArrayOf<int32_t>(ProductLength(h, h), label, kCleared);
  BuildConstraintSet(workspace, edges, edgeCount);
  for (int32_t f = 0; f < h; ++f) {
    CheckedWrite(workspace->vertexFans, f, VertexFan{SliceArray(workspace->fanPool, f * h, h), 0});
  }
  for (int32_t t = 0; t < workspace->triangleCount; ++t) {
    const TessTriangle triangle = CheckedRead<TessTriangle>(workspace->triangles, t);
    FanAddTriangle(workspace, triangle.a, triangle.b, triangle.c);
  }
}

// Expects lo <= hi, as the keys are stored; a reversed pair is not found. An empty set leaves high
// at -1 and returns false.
bool IsConstraintEdge(const TessWorkspace& workspace, int32_t lo, int32_t hi) {
  const EdgeKey key{lo, hi};
  int32_t low = 0, high = workspace.constraintEdges.length - 1;
  while (low <= high) {
    const int32_t mid = (low + high) >> 1;
    const int32_t d = CompareKeys(CheckedRead<EdgeKey>(workspace.constraintEdges, mid), key);
    if (d == 0) return true;
    if (d > 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return false;
}

// Finds the third corner of the triangle that holds side a->b, or -1 if there is none. The
// direction matters: with only triangle (1, 2, 3) added, the fan of 2 is (3, 1), so asking for 1,
// 2 gives 3 while asking for 2, 1 gives -1.
int32_t ApexOf(const TessWorkspace& workspace, int32_t a, int32_t b) {
  const VertexFan fan = FanOf(workspace, b);
  if (fan.used < 2) return -1;
  for (int32_t k = 0; k + 1 < fan.used; k += 2) {
    if (CheckedRead<int32_t>(fan.slice, k + 1) == a) return CheckedRead<int32_t>(fan.slice, k);
  }
  return -1;
}

// Each corner receives the other two in cyclic order: (1, 2, 3) adds (2, 3) to 1, (3, 1) to 2 and
// (1, 2) to 3. ApexOf and ExtractTriangles rely on that order.
void FanAddTriangle(TessWorkspace* workspace, int32_t a, int32_t b, int32_t c) {
  // All three copies are taken before any append: with two equal corners the last copy wins.
  VertexFan fanA = FanOf(*workspace, a);
  VertexFan fanB = FanOf(*workspace, b);
  VertexFan fanC = FanOf(*workspace, c);
  Append(&fanA, b);
  Append(&fanA, c);
  Append(&fanB, c);
  Append(&fanB, a);
  Append(&fanC, a);
  Append(&fanC, b);
  CheckedWrite(workspace->vertexFans, a, fanA);
  CheckedWrite(workspace->vertexFans, b, fanB);
  CheckedWrite(workspace->vertexFans, c, fanC);
}

// Removes the pair (b, c) from the fan of a only; the fans of b and c need their own calls with
// the corners rotated. A pair that is not there changes nothing.
void FanRemoveTriangle(TessWorkspace* workspace, int32_t a, int32_t b, int32_t c) {
  VertexFan fan = FanOf(*workspace, a);
  if (fan.used < 2) return;
  for (int32_t k = 0; k + 1 < fan.used; k += 2) {
    if (CheckedRead<int32_t>(fan.slice, k) != b || CheckedRead<int32_t>(fan.slice, k + 1) != c) {
      continue;
    }
    // The last pair fills the gap, so the order in a fan is not kept: removing (2, 3) from (2, 3),
    // (3, 4), (4, 5) leaves (4, 5), (3, 4).
    CheckedWrite(fan.slice, k, CheckedRead<int32_t>(fan.slice, fan.used - 2));
    CheckedWrite(fan.slice, k + 1, CheckedRead<int32_t>(fan.slice, fan.used - 1));
    fan.used -= 2;
    CheckedWrite(workspace->vertexFans, a, fan);
    return;
  }
}

}  // namespace outline2d::oracle
