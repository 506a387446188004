// The tessellation driver: the three phases in order over one workspace, then the kept
// triangles as an index list (winding reversed) over a prefix of the input points.
#include "fill_oracle/tess_types.h"

namespace outline2d::oracle {

namespace {

// Leaves indices from 0 to 65535 as they are and wraps others: 65539 becomes 3.
inline int32_t Low16(int32_t index) {
  return index & 0xFFFF;
}
inline int32_t Larger(int32_t x, int32_t y) {
  return x > y ? x : y;
}

inline void AppendIndex(const NativeArray& buffer, int32_t* count, int32_t index) {
  CheckedWrite(buffer, *count, Low16(index));
  *count += 1;
}

// Emits the kept triangles as (a, c, b), skipping those with equal corners, and returns the
// largest corner of any kept triangle.
int32_t EmitKept(const NativeArray& kept, int32_t keptCount, const NativeArray& indexBuffer,
                 int32_t* indexCount) {
  // Starting at 0 lets an empty list report 0, which RunTessellation takes as nothing to copy.
  int32_t largest = 0;
  for (int32_t t = 0; t < keptCount; ++t) {
    const TessTriangle triangle = CheckedRead<TessTriangle>(kept, t);
    const int32_t a = Low16(triangle.a), b = Low16(triangle.b), c = Low16(triangle.c);
    // Corners are compared after masking, as they will be stored, so two that differ only above
    // the low 16 bits count as equal.
    if (a != b && b != c && a != c) {
      AppendIndex(indexBuffer, indexCount, triangle.a);
      AppendIndex(indexBuffer, indexCount, triangle.c);
      AppendIndex(indexBuffer, indexCount, triangle.b);
    }
    // Uses the unmasked corners and also counts triangles skipped above, so the copied vertex
    // prefix may reach past the emitted indices.
    largest = Larger(largest, Larger(triangle.a, Larger(triangle.b, triangle.c)));
  }
  return largest;
}

}  // namespace

bool RunTessellation(int32_t allocator, TessRules rules, const NativeArray& points,
                     int32_t pointCount, const NativeArray& edges, int32_t edgeCount,
                     const NativeArray& vertexBuffer, int32_t* vertexCount,
                     const NativeArray& indexBuffer, int32_t* indexCount, int32_t* refusedFlips) {
  TessWorkspace workspace;
  ClearWorkspace(&workspace, allocator, rules);
  // The flips run only if the sweep succeeded, as they work on its triangles. On failure of
  // either, both output counts keep their incoming values, but the workspace is still disposed
  // below.
  bool result = SweepTriangulate(&workspace, points, pointCount, edges, edgeCount) &&
                FlipEdges(&workspace, points, edges);
  *refusedFlips = workspace.refusedFlips;
  if (result) {
    int32_t keptCount = 0;
    NativeArray kept = CollectInterior(&workspace, &keptCount);
    const int32_t largest = EmitKept(kept, keptCount, indexBuffer, indexCount);
    if (largest >= 1) {
      // Copying points 0 to largest, used or not, keeps the triangle indices valid without
      // renumbering: a single kept triangle {0, 2, 5} copies six points.
      for (int32_t i = 0; i <= largest; ++i) {
        CheckedWrite(vertexBuffer, *vertexCount, CheckedRead<Point2>(points, i));
        *vertexCount += 1;
      }
    }
    DisposeArray(&kept);
  }
  DisposeWorkspace(&workspace);
  return result;
}

TessOutput Tessellate(int32_t allocator, TessRules rules, const NativeArray& points,
                      const NativeArray& edges, const NativeArray& outVertices,
                      const NativeArray& outIndices, const NativeArray& outEdges) {
  TessOutput output{0, 0, 0, 0};
  const int32_t pointCount = points.length;
  // Outside this range the result is all zeros and the output arrays are left untouched. The upper
  // bound also keeps every point index within 16 bits and the buffer sizes below far from
  // overflow.
  if (pointCount < 3 || pointCount > 65535) return output;
  NativeArray indexBuffer = CreateArrayOf<int32_t>(8 * pointCount, allocator, kCleared);
  NativeArray vertexBuffer = CreateArrayOf<Point2>(4 * pointCount, allocator, kCleared);
  int32_t vertexCount = 0, indexCount = 0;
  // refusedFlips goes straight into the output and so is reported even on failure; the other
  // counts stay 0 then.
  if (RunTessellation(allocator, rules, points, pointCount, edges, edges.length, vertexBuffer,
                      &vertexCount, indexBuffer, &indexCount, &output.refusedFlips)) {
    output.edgeCount = edges.length;
    output.indexCount = indexCount;
    output.vertexCount = vertexCount;
    // The output arrays are written only on success, and the caller must have sized them for these
    // counts.
    CopyArrayRangeOf<OutlineEdge>(edges, 0, outEdges, 0, edges.length);
    CopyArrayRangeOf<int32_t>(indexBuffer, 0, outIndices, 0, indexCount);
    CopyArrayRangeOf<Point2>(vertexBuffer, 0, outVertices, 0, vertexCount);
  }
  DisposeArray(&vertexBuffer);
  DisposeArray(&indexBuffer);
  return output;
}

}  // namespace outline2d::oracle
