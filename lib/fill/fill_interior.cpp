// FillInterior: the outline mesh followed by the triangulated inside of its closed outlines.
// The tessellator gets one point per edge (the position of the edge's start vertex) and the
// edges as constraints; its fill is appended as new vertices and indices.
#include "fill/prepare.h"
#include "frame/entry.h"
#include "quadmesh/quad_vertex.h"

namespace outline2d {

namespace {

constexpr int32_t kFillLabel = kAllocatorPersistent;
constexpr TessRules kFillRules = {true, true};

inline bool TessellatorTakes(int32_t pointCount) {
  return pointCount >= 3 && pointCount <= 65535;
}

inline QuadVertex FillVertex(Point2 p) {
  return QuadVertex{p.x, p.y, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f};
}

void FillInterior(const NativeArray* meshVertices, const NativeArray* meshIndices,
                  const NativeArray* outlineEdges, NativeArray* resultVertices,
                  NativeArray* resultIndices, int32_t* fillStart, int32_t* fillCount) {
  const int32_t edgeCount = outlineEdges->length;
  NativeArray fillEdges = CreateArrayOf<OutlineEdge>(edgeCount, kFillLabel, kUncleared);
  // Cleared: points that no edge starts at would otherwise enter the fill as whatever the
  // allocator left there.
  NativeArray fillPoints = CreateZeroed<Point2>(edgeCount, kFillLabel);
  for (int32_t i = 0; i < edgeCount; ++i) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(*outlineEdges, i);
    CheckedWrite(fillEdges, i, edge);
    const QuadVertex start = CheckedRead<QuadVertex>(*meshVertices, edge.start);
    CheckedWrite(fillPoints, edge.start, Point2{start.positionX, start.positionY});
  }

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
  for (int32_t i = 0; i < vertexCount; ++i) {
    CheckedWrite(*resultVertices, i, CheckedRead<QuadVertex>(*meshVertices, i));
  }
  // Written from the untranslated points, which the tessellator's vertices are a prefix of.
  for (int32_t k = 0; k < fill.vertexCount; ++k) {
    CheckedWrite(*resultVertices, vertexCount + k,
                 FillVertex(CheckedRead<Point2>(problem.points, k)));
  }
  for (int32_t i = 0; i < indexCount; ++i) {
    CheckedWrite(*resultIndices, i, CheckedRead<int32_t>(*meshIndices, i));
  }
  for (int32_t k = 0; k < fill.indexCount; ++k) {
    CheckedWrite(*resultIndices, indexCount + k,
                 CheckedRead<int32_t>(fillIndices, k) + vertexCount);
  }
  *fillStart = indexCount;
  *fillCount = fill.indexCount;

  DisposeArray(&fillEdges);
  DisposeArray(&fillPoints);
  DisposeIfPresent(&fillIndices);
  DisposeFillProblem(&problem);
}

}  // namespace
}  // namespace outline2d

OUTLINE2D_EXPORT_ROUTINE(
    "7f134032f58654d1a1e32b15afeb1ca9", FillInteriorEntry,
    (const outline2d::NativeArray* meshVertices, const outline2d::NativeArray* meshIndices,
     const outline2d::NativeArray* outlineEdges, outline2d::NativeArray* resultVertices,
     outline2d::NativeArray* resultIndices, int32_t* fillStart, int32_t* fillCount),
    outline2d::FillInterior,
    (meshVertices, meshIndices, outlineEdges, resultVertices, resultIndices, fillStart, fillCount))
