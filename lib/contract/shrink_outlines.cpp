// ShrinkOutlines: the closed shapes are merged by the host's clipper (when there are several)
// and moved inward by its offsetter; the open shapes are kept as they are, after the closed ones.
#include "abi/routines.h"
#include "frame/entry.h"
#include "frame/polygon_requests.h"
#include "outline/edge_access.h"

namespace outline2d {

namespace {

struct ShapeSpan {
  int32_t start;
  int32_t end;  // one past the shape's last edge
  bool closed;
};

struct ShapeCounts {
  int32_t closedPoints = 0;
  int32_t closedShapes = 0;
  int32_t openPoints = 0;
  int32_t openShapes = 0;
};

// Counting and gathering must agree on which shapes are closed, or the gather would write past
// the arrays the count sized: both take bit 0 of the flag.
inline bool IsClosedFlag(uint8_t flag) {
  return (flag & 1) != 0;
}

// A count that no longer fits int32 reaches creation negative, which fails there.
inline int32_t AddToCount(int32_t count, int64_t more) {
  return count < 0 ? count : ArrayLength(count + more);
}

// Reads shape i; false when the shape list has ended. A shape must lie inside the edge list
// and must not end before it starts, so that no later step reads outside an array.
bool ReadShape(const NativeArray& shapeStarts, const NativeArray& shapeClosed, int32_t i,
               int32_t edgeCount, ShapeSpan* shape) {
  ShapeEdges edges;
  if (!CheckedShapeAt(shapeStarts, i, edgeCount, &edges)) return false;
  const int32_t start = edges.first, end = edges.end;
  shape->start = start;
  shape->end = end;
  shape->closed = IsClosedFlag(CheckedRead<uint8_t>(shapeClosed, i));
  if (start > edgeCount) ReportIndexOutOfRange(edgeCount, 0, edgeCount - 1, start);
  if (end < start) Raise(kArgumentOutOfRangeException, "lengthLength must be >= 0");
  return true;
}

// A shape of n edges is a path of n + 1 points; a shape without edges has no point to give.
inline int32_t ShapePointCount(const ShapeSpan& shape) {
  const int32_t edges = shape.end - shape.start;
  return edges == 0 ? 0 : AddToCount(edges, 1);
}

ShapeCounts CountShapePoints(int32_t edgeCount, const NativeArray& shapeStarts,
                             const NativeArray& shapeClosed) {
  ShapeCounts counts;
  ShapeSpan shape;
  for (int32_t i = 0; ReadShape(shapeStarts, shapeClosed, i, edgeCount, &shape); ++i) {
    const int32_t points = ShapePointCount(shape);
    if (shape.closed) {
      counts.closedPoints = AddToCount(counts.closedPoints, points);
      counts.closedShapes += 1;
    } else {
      counts.openPoints = AddToCount(counts.openPoints, points);
      counts.openShapes += 1;
    }
  }
  return counts;
}

struct PathList {
  NativeArray points;
  NativeArray sizes;
  int32_t pathCount = 0;
  int32_t pointCount = 0;
};

inline Point2 PointOf(const NativeArray& vertices, int32_t index) {
  CheckIndex(vertices.length, 0, vertices.length - 1, index);
  const Vertex3& v = ElementsOf<Vertex3>(vertices)[index];
  return Point2{v.x, v.y};
}

// Appends the shape's path: the start of each edge, then the end of the last one.
void AppendShapePath(const NativeArray& vertices, const OutlineEdge* edges, const ShapeSpan& shape,
                     PathList* paths) {
  Point2* point = ElementsOf<Point2>(paths->points) + paths->pointCount;
  const int32_t size = ShapePointCount(shape);
  if (size > 0) {
    for (int32_t k = shape.start; k < shape.end; ++k) *point++ = PointOf(vertices, edges[k].start);
    *point = PointOf(vertices, edges[shape.end - 1].end);
  }
  ElementsOf<int32_t>(paths->sizes)[paths->pathCount] = size;
  paths->pathCount += 1;
  paths->pointCount += size;
}

void GatherShapePaths(const NativeArray& vertices, const NativeArray& edges,
                      const NativeArray& shapeStarts, const NativeArray& shapeClosed,
                      int32_t shapeCount, const NativeArray& closedParams, PathList* closed,
                      PathList* open) {
  ShapeSpan shape;
  for (int32_t i = 0; i < shapeCount; ++i) {
    ReadShape(shapeStarts, shapeClosed, i, edges.length, &shape);
    if (shape.closed) {
      ElementsOf<PathParams>(closedParams)[closed->pathCount] = kClipPathParams;
      AppendShapePath(vertices, ElementsOf<OutlineEdge>(edges), shape, closed);
    } else {
      AppendShapePath(vertices, ElementsOf<OutlineEdge>(edges), shape, open);
    }
  }
}

void CopyPointsAsVertices(const Point2* points, int32_t count, Vertex3* vertices) {
  for (int32_t i = 0; i < count; ++i) vertices[i] = Vertex3{points[i].x, points[i].y, 0.0f};
}

// Each contracted outline is a loop over its own vertices: edge k leaves vertex k.
void WriteClosedOutlines(const OffsetResult& contracted, OutlineEdge* edges, int32_t* starts) {
  const int32_t pointCount = contracted.points.length;
  int32_t a = 0;
  for (int32_t j = 0; j < contracted.pathSizes.length; ++j) {
    const int32_t m = ElementsOf<int32_t>(contracted.pathSizes)[j];
    CheckReturnedPathFits(a, m, pointCount);
    starts[j] = a;
    for (int32_t k = 0; k < m; ++k) edges[a + k] = OutlineEdge{a + k, a + (k + 1) % m};
    a += m;
  }
}

// Open shapes keep their chains; the slot at each shape's last vertex stays (0, 0).
void WriteOpenShapes(const PathList& open, int32_t firstVertex, int32_t firstShape,
                     OutlineEdge* edges, int32_t* starts) {
  int32_t a = firstVertex;
  for (int32_t o = 0; o < open.pathCount; ++o) {
    const int32_t p = ElementsOf<int32_t>(open.sizes)[o];
    starts[firstShape + o] = a;
    for (int32_t k = 0; k + 1 < p; ++k) edges[a + k] = OutlineEdge{a + k, a + k + 1};
    a += p;
  }
}

void ShrinkOutlines(const NativeArray* vertices, const NativeArray* edges,
                    const NativeArray* shapeStarts, const NativeArray* shapeClosed, float amount,
                    NativeArray* outVertices, NativeArray* outEdges, NativeArray* outShapeStarts) {
  const ShapeCounts counts = CountShapePoints(edges->length, *shapeStarts, *shapeClosed);
  NativeArray closedParams =
      CreateArrayOf<PathParams>(counts.closedShapes, kAllocatorPersistent, kCleared);
  PathList closed;
  closed.sizes = CreateArrayOf<int32_t>(counts.closedShapes, kAllocatorPersistent, kCleared);
  closed.points = CreateArrayOf<Point2>(counts.closedPoints, kAllocatorPersistent, kCleared);
  PathList open;
  open.sizes = CreateArrayOf<int32_t>(counts.openShapes, kAllocatorPersistent, kCleared);
  open.points = CreateArrayOf<Point2>(counts.openPoints, kAllocatorPersistent, kCleared);
  GatherShapePaths(*vertices, *edges, *shapeStarts, *shapeClosed,
                   counts.closedShapes + counts.openShapes, closedParams, &closed, &open);

  ClipResult merged = {};
  const NativeArray* closedPoints = &closed.points;
  const NativeArray* closedSizes = &closed.sizes;
  if (counts.closedShapes > 1) {
    RequestClip(&merged, closed.points, closed.sizes, closedParams, &kMergeClipParams,
                kAllocatorPersistent, kClipPrecision, 1);
    closedPoints = &merged.points;
    closedSizes = &merged.pathSizes;
  }
  NativeArray offsetParams =
      CreateArrayOf<PathParams>(closedSizes->length, kAllocatorPersistent, kCleared);
  OffsetResult contracted = {};
  RequestOffset(&contracted, *closedPoints, *closedSizes, offsetParams, kAllocatorPersistent,
                -static_cast<double>(amount), kShrinkOffsetSettings, 0);

  const int32_t q = contracted.points.length;
  const int32_t k = contracted.pathSizes.length;
  if (k == 0 && counts.openShapes <= 0) {
    *outVertices = CreateArrayOf<Vertex3>(0, kAllocatorPersistent, kCleared);
    *outEdges = CreateArrayOf<OutlineEdge>(0, kAllocatorPersistent, kCleared);
    *outShapeStarts = CreateArrayOf<int32_t>(0, kAllocatorPersistent, kCleared);
  } else {
    const int32_t vertexCount = AddToCount(q, counts.openPoints);
    *outVertices = CreateArrayOf<Vertex3>(vertexCount, kAllocatorPersistent, kCleared);
    *outEdges = CreateArrayOf<OutlineEdge>(vertexCount, kAllocatorPersistent, kCleared);
    *outShapeStarts =
        CreateArrayOf<int32_t>(AddToCount(k, counts.openShapes), kAllocatorPersistent, kCleared);
    Vertex3* vertex = ElementsOf<Vertex3>(*outVertices);
    OutlineEdge* edge = ElementsOf<OutlineEdge>(*outEdges);
    int32_t* start = ElementsOf<int32_t>(*outShapeStarts);
    CopyPointsAsVertices(ElementsOf<Point2>(contracted.points), q, vertex);
    WriteClosedOutlines(contracted, edge, start);
    CopyPointsAsVertices(ElementsOf<Point2>(open.points), open.pointCount, vertex + q);
    WriteOpenShapes(open, q, k, edge, start);
  }

  DisposeArray(&closed.sizes);
  DisposeArray(&closed.points);
  DisposeArray(&open.sizes);
  DisposeArray(&open.points);
  DisposeArray(&closedParams);
  DisposeArray(&offsetParams);
  DisposeIfPresent(&merged.points);
  DisposeIfPresent(&merged.pathSizes);
  DisposeIfPresent(&merged.auxBlock);
  DisposeIfPresent(&contracted.points);
  DisposeIfPresent(&contracted.pathSizes);
}

}  // namespace
}  // namespace outline2d

OUTLINE2D_EXPORT_ROUTINE(ShrinkOutlines, outline2d::ShrinkOutlines,
                         (vertices, edges, shapeStarts, shapeClosed, amount, outVertices, outEdges,
                          outShapeStarts))
