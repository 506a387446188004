// FillInterior: the outline mesh followed by the triangulated inside of its closed outlines.
// The tessellator gets one point per edge (the position of the edge's start vertex) and the
// edges as constraints; its fill is appended as new vertices and indices.
#include "fill/fill_interior.h"

#include "abi/routines.h"
#include "fill/driver.h"
#include "fill/limits.h"
#include "fill/prepare.h"
#include "frame/bytes.h"
#include "frame/entry.h"

namespace outline2d {

namespace {

constexpr int32_t kFillLabel = kAllocatorPersistent;
constexpr TessRules kFillRules = {true, true};

inline QuadVertex FillVertex(Point2 p) {
  return QuadVertex{p.x, p.y, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f};
}

// The copies into the results: unchecked when every access would pass, else element by element.
void CopyVertices(const NativeArray& from, const NativeArray& to, int32_t count) {
  if (AccessesPass(from, 0, count, kReadMask) && AccessesPass(to, 0, count, kWriteMask)) {
    CopyBytes(to.buffer, from.buffer, static_cast<int64_t>(count) * sizeof(QuadVertex));
    return;
  }
  for (int32_t i = 0; i < count; ++i) CheckedWrite(to, i, CheckedRead<QuadVertex>(from, i));
}

void AppendFillVertices(const NativeArray& points, const NativeArray& to, int32_t first,
                        int32_t count) {
  if (AccessesPass(points, 0, count, kReadMask) && AccessesPass(to, first, count, kWriteMask)) {
    const Point2* source = ElementsOf<Point2>(points);
    QuadVertex* target = ElementsOf<QuadVertex>(to) + first;
    for (int32_t k = 0; k < count; ++k) target[k] = FillVertex(source[k]);
    return;
  }
  for (int32_t k = 0; k < count; ++k) {
    CheckedWrite(to, first + k, FillVertex(CheckedRead<Point2>(points, k)));
  }
}

// Copies count indices, adding `offset` to each.
void CopyIndices(const NativeArray& from, int32_t offset, const NativeArray& to, int32_t first,
                 int32_t count) {
  if (AccessesPass(from, 0, count, kReadMask) && AccessesPass(to, first, count, kWriteMask)) {
    const int32_t* source = ElementsOf<int32_t>(from);
    int32_t* target = ElementsOf<int32_t>(to) + first;
    for (int32_t k = 0; k < count; ++k) target[k] = source[k] + offset;
    return;
  }
  for (int32_t k = 0; k < count; ++k) {
    CheckedWrite(to, first + k, CheckedRead<int32_t>(from, k) + offset);
  }
}

// The tessellator's edges (a copy of the outline's) and points (the position of each edge's start
// vertex, at that vertex's index): unchecked while every access passes, else element by element
// from the start, which rewrites the same values and fails where it must.
void GatherFillInput(const NativeArray& outlineEdges, const NativeArray& meshVertices,
                     const NativeArray& fillEdges, const NativeArray& fillPoints) {
  const int32_t count = outlineEdges.length;
  if (AccessesPass(outlineEdges, 0, count, kReadMask) &&
      AccessesPass(fillEdges, 0, count, kWriteMask) &&
      HandlePasses(meshVertices.handle, kReadMask) && HandlePasses(fillPoints.handle, kWriteMask)) {
    // A start index both arrays take.
    const int32_t low = Larger(meshVertices.minIndex, fillPoints.minIndex);
    const int32_t high = Smaller(meshVertices.maxIndex, fillPoints.maxIndex);
    const OutlineEdge* edges = ElementsOf<OutlineEdge>(outlineEdges);
    const QuadVertex* vertices = ElementsOf<QuadVertex>(meshVertices);
    OutlineEdge* copies = ElementsOf<OutlineEdge>(fillEdges);
    Point2* points = ElementsOf<Point2>(fillPoints);
    int32_t i = 0;
    for (; i < count && edges[i].start >= low && edges[i].start <= high; ++i) {
      const OutlineEdge edge = edges[i];
      copies[i] = edge;
      points[edge.start] = Point2{vertices[edge.start].positionX, vertices[edge.start].positionY};
    }
    if (i == count) return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(outlineEdges, i);
    CheckedWrite(fillEdges, i, edge);
    const QuadVertex start = CheckedRead<QuadVertex>(meshVertices, edge.start);
    CheckedWrite(fillPoints, edge.start, Point2{start.positionX, start.positionY});
  }
}

}  // namespace

void FillInterior(const NativeArray* meshVertices, const NativeArray* meshIndices,
                  const NativeArray* outlineEdges, NativeArray* resultVertices,
                  NativeArray* resultIndices, int32_t* fillStart, int32_t* fillCount) {
  const int32_t edgeCount = outlineEdges->length;
  NativeArray fillEdges = CreateArrayOf<OutlineEdge>(edgeCount, kFillLabel, kUncleared);
  // Cleared: a point that ends an edge but starts none is never written and would otherwise
  // enter the fill as whatever the allocator left there. Points that no edge uses at all are
  // dropped by the preparation.
  NativeArray fillPoints = CreateArrayOf<Point2>(edgeCount, kFillLabel, kCleared);
  GatherFillInput(*outlineEdges, *meshVertices, fillEdges, fillPoints);

  FillProblem problem{fillPoints, fillEdges, fillPoints, false, false, false};
  if (TessellatorTakes(edgeCount)) problem = PrepareFillProblem(fillPoints, fillEdges, kFillLabel);

  // The plain routine's receiving arrays (8E indices, 4E points, 4E edges) are not needed: the
  // fill's vertices are a prefix of the prepared points and its indices come from the
  // tessellator. Their lengths are still tested, as their creation would.
  RefuseNegativeLength(ProductLength(8, edgeCount), kFillLabel);
  RefuseNegativeLength(ProductLength(4, edgeCount), kFillLabel);

  NativeArray fillIndices{};
  const TessOutput fill =
      Tessellate(kFillLabel, kFillRules, problem.tessPoints, problem.edges, &fillIndices);

  const int32_t vertexCount = meshVertices->length, indexCount = meshIndices->length;
  // Uncleared: the loops below write every element.
  *resultVertices =
      CreateArrayOf<QuadVertex>(vertexCount + fill.vertexCount, kFillLabel, kUncleared);
  *resultIndices = CreateArrayOf<int32_t>(indexCount + fill.indexCount, kFillLabel, kUncleared);
  CopyVertices(*meshVertices, *resultVertices, vertexCount);
  // Written from the untranslated points, which the tessellator's vertices are a prefix of.
  AppendFillVertices(problem.points, *resultVertices, vertexCount, fill.vertexCount);
  CopyIndices(*meshIndices, 0, *resultIndices, 0, indexCount);
  CopyIndices(fillIndices, vertexCount, *resultIndices, indexCount, fill.indexCount);
  *fillStart = indexCount;
  *fillCount = fill.indexCount;

  DisposeArray(&fillEdges);
  DisposeArray(&fillPoints);
  DisposeIfPresent(&fillIndices);
  DisposeFillProblem(&problem);
}

}  // namespace outline2d

OUTLINE2D_EXPORT_ROUTINE(FillInterior, outline2d::FillInterior,
                         (meshVertices, meshIndices, outlineEdges, resultVertices, resultIndices,
                          fillStart, fillCount))
