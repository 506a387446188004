// TriangleListToEdges: the triangles go to the host's clipper as closed paths, and the outline
// of the area they cover comes back as closed shapes over new vertices.
#include "abi/routines.h"
#include "frame/entry.h"
#include "frame/polygon_requests.h"

namespace outline2d {

namespace {

// Lays every whole triangle out as a closed path of three points. Vertex indices come from the
// caller, so each is tested against the vertex array before it is read.
void GatherTrianglePaths(const NativeArray& vertices, const NativeArray& triangles,
                         int32_t triangleCount, const NativeArray& points,
                         const NativeArray& pathSizes, const NativeArray& pathParams) {
  const Vertex3* source = ElementsOf<Vertex3>(vertices);
  Point2* point = ElementsOf<Point2>(points);
  for (int32_t t = 0; t < triangleCount; ++t) {
    ElementsOf<int32_t>(pathSizes)[t] = 3;
    ElementsOf<PathParams>(pathParams)[t] = kClipPathParams;
    for (int32_t c = 0; c < 3; ++c) {
      const int32_t i = 3 * t + c;
      const int32_t v = CheckedRead<int32_t>(triangles, i);
      CheckIndex(vertices.length, 0, vertices.length - 1, v);
      point[i] = Point2{source[v].x, source[v].y};
    }
  }
}

// Each returned path becomes one closed shape whose edge i ends at vertex i; the first edge
// runs from the path's last vertex back to its first.
void BuildClosedShapes(const ClipResult& outline, NativeArray* outVertices, NativeArray* edges,
                       NativeArray* shapeStarts, NativeArray* shapeClosed) {
  const int32_t pointCount = outline.points.length;
  const Point2* point = ElementsOf<Point2>(outline.points);
  Vertex3* vertex = ElementsOf<Vertex3>(*outVertices);
  OutlineEdge* edge = ElementsOf<OutlineEdge>(*edges);
  int32_t a = 0;
  for (int32_t r = 0; r < outline.pathSizes.length; ++r) {
    const int32_t m = ElementsOf<int32_t>(outline.pathSizes)[r];
    CheckReturnedPathFits(a, m, pointCount);
    ElementsOf<int32_t>(*shapeStarts)[r] = a;
    for (int32_t i = a; i < a + m; ++i) {
      vertex[i] = Vertex3{point[i].x, point[i].y, 0.0f};
      edge[i] = i > a ? OutlineEdge{i - 1, i} : OutlineEdge{a + m - 1, a};
    }
    ElementsOf<uint8_t>(*shapeClosed)[r] = 1;
    a += m;
  }
}

void TriangleListToEdges(const NativeArray* vertices, const NativeArray* triangles,
                         NativeArray* outVertices, NativeArray* edges, NativeArray* shapeStarts,
                         NativeArray* shapeClosed) {
  const int32_t n = triangles->length;
  const int32_t triangleCount = n / 3;
  NativeArray points = CreateArrayOf<Point2>(n, kAllocatorPersistent, kCleared);
  NativeArray pathSizes = CreateArrayOf<int32_t>(triangleCount, kAllocatorPersistent, kCleared);
  NativeArray pathParams = CreateArrayOf<PathParams>(triangleCount, kAllocatorPersistent, kCleared);
  CheckWriteAccess(points.handle);
  CheckWriteAccess(pathSizes.handle);
  CheckWriteAccess(pathParams.handle);
  CheckWriteAccess(vertices->handle);
  if (n >= 3) {
    GatherTrianglePaths(*vertices, *triangles, triangleCount, points, pathSizes, pathParams);
  }

  ClipResult outline = {};
  RequestClip(&outline, points, pathSizes, pathParams, &kMergeClipParams, kAllocatorPersistent,
              kClipPrecision, 0);
  DisposeArray(&points);
  DisposeArray(&pathSizes);
  DisposeArray(&pathParams);

  const int32_t pointCount = outline.points.length;
  const int32_t pathCount = outline.pathSizes.length;
  *outVertices = CreateArrayOf<Vertex3>(pointCount, kAllocatorPersistent, kCleared);
  *edges = CreateArrayOf<OutlineEdge>(pointCount, kAllocatorPersistent, kCleared);
  *shapeStarts = CreateArrayOf<int32_t>(pathCount, kAllocatorPersistent, kCleared);
  *shapeClosed = CreateArrayOf<uint8_t>(pathCount, kAllocatorPersistent, kCleared);
  CheckWriteAccess(outline.pathSizes.handle);
  CheckWriteAccess(outline.points.handle);
  CheckWriteAccess(outVertices->handle);
  CheckWriteAccess(edges->handle);
  CheckWriteAccess(shapeStarts->handle);
  CheckWriteAccess(shapeClosed->handle);
  BuildClosedShapes(outline, outVertices, edges, shapeStarts, shapeClosed);

  DisposeIfPresent(&outline.points);
  DisposeIfPresent(&outline.pathSizes);
  DisposeIfPresent(&outline.auxBlock);
}

}  // namespace
}  // namespace outline2d

OUTLINE2D_EXPORT_ROUTINE(TriangleListToEdges, outline2d::TriangleListToEdges,
                         (vertices, triangles, outVertices, edges, shapeStarts, shapeClosed))
