// The oracle: the fill exactly as first built (the plain rules with their mends), kept in the
// test tree so that the library's fast tessellator can be compared with it output for output.
//
// FillInterior: the outline mesh followed by the triangulated inside of its closed outlines.
// The tessellator gets one point per edge (the position of the edge's start vertex) and the
// edges as constraints; its fill is appended as new vertices and indices.
#include "abi/boundary.h"
#include "fill_oracle/prepare.h"
#include "frame/entry.h"

namespace outline2d::oracle {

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
  NativeArray fillPoints = CreateArrayOf<Point2>(edgeCount, kFillLabel, kCleared);
  for (int32_t i = 0; i < edgeCount; ++i) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(*outlineEdges, i);
    CheckedWrite(fillEdges, i, edge);
    const QuadVertex start = CheckedRead<QuadVertex>(*meshVertices, edge.start);
    CheckedWrite(fillPoints, edge.start, Point2{start.positionX, start.positionY});
  }

  FillProblem problem{fillPoints, fillEdges, fillPoints, false, false, false};
  if (TessellatorTakes(edgeCount)) problem = PrepareFillProblem(fillPoints, fillEdges, kFillLabel);

  // Split edges can outnumber the room the plain edge copy has.
  const int32_t edgeRoom =
      problem.edges.length > 4 * edgeCount ? problem.edges.length : ProductLength(4, edgeCount);
  NativeArray fillIndexOut =
      CreateArrayOf<int32_t>(ProductLength(8, edgeCount), kFillLabel, kUncleared);
  NativeArray fillVertexOut =
      CreateArrayOf<Point2>(ProductLength(4, edgeCount), kFillLabel, kUncleared);
  NativeArray fillEdgeOut = CreateArrayOf<OutlineEdge>(edgeRoom, kFillLabel, kUncleared);

  const TessOutput fill = Tessellate(kFillLabel, kFillRules, problem.tessPoints, problem.edges,
                                     fillVertexOut, fillIndexOut, fillEdgeOut);

  const int32_t vertexCount = meshVertices->length, indexCount = meshIndices->length;
  *resultVertices = CreateArrayOf<QuadVertex>(vertexCount + fill.vertexCount, kFillLabel, kCleared);
  *resultIndices = CreateArrayOf<int32_t>(indexCount + fill.indexCount, kFillLabel, kCleared);
  for (int32_t i = 0; i < vertexCount; ++i) {
    CheckedWrite(*resultVertices, i, CheckedRead<QuadVertex>(*meshVertices, i));
  }
  // The tessellator's vertices are the points it worked on; moved points are written back from
  // where they came from.
  const NativeArray& fillSource = problem.translated ? problem.points : fillVertexOut;
  for (int32_t k = 0; k < fill.vertexCount; ++k) {
    CheckedWrite(*resultVertices, vertexCount + k, FillVertex(CheckedRead<Point2>(fillSource, k)));
  }
  for (int32_t i = 0; i < indexCount; ++i) {
    CheckedWrite(*resultIndices, i, CheckedRead<int32_t>(*meshIndices, i));
  }
  for (int32_t k = 0; k < fill.indexCount; ++k) {
    CheckedWrite(*resultIndices, indexCount + k,
                 CheckedRead<int32_t>(fillIndexOut, k) + vertexCount);
  }
  *fillStart = indexCount;
  *fillCount = fill.indexCount;

  DisposeArray(&fillEdges);
  DisposeArray(&fillPoints);
  DisposeArray(&fillIndexOut);
  DisposeArray(&fillVertexOut);
  DisposeArray(&fillEdgeOut);
  DisposeFillProblem(&problem);
}

}  // namespace
}  // namespace outline2d::oracle

namespace outline2d::oracle {

// The routine as the export runs it, inside a frame record, under a plain name: the oracle is
// linked into test programs, never exported.
void FillInteriorInFrame(const NativeArray* meshVertices, const NativeArray* meshIndices,
                         const NativeArray* outlineEdges, NativeArray* resultVertices,
                         NativeArray* resultIndices, int32_t* fillStart, int32_t* fillCount) {
  FrameRecord record;
  EnterFrame(&record);
  FillInterior(meshVertices, meshIndices, outlineEdges, resultVertices, resultIndices, fillStart,
               fillCount);
  LeaveFrame();
}

}  // namespace outline2d::oracle
