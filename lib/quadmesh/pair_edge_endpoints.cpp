// PairEdgeEndpoints: gives every mesh vertex of the outline mesh the position of the other end
// of its edge. Each edge corner receives the position of the edge end it does not sit on; each
// outline vertex that starts an edge receives that edge's end (the last such edge wins). No
// check is made: the caller guarantees that edges reference vertices in [0, V) and that the
// endpoint array has room for V + 4E elements.
#include "abi/routines.h"
#include "frame/entry.h"
#include "outline/edge_model.h"
#include "quadmesh/mesh_access.h"

namespace outline2d {

namespace {

void PairEdgeEndpoints(const NativeArray* vertices, const NativeArray* edges, void*, void*,
                       const NativeArray* endpoints) {
  const int32_t vertexCount = vertices->length;
  const int32_t edgeCount = edges->length;
  const Vertex3* position = static_cast<const Vertex3*>(vertices->buffer);
  const OutlineEdge* list = static_cast<const OutlineEdge*>(edges->buffer);
  Point2* out = static_cast<Point2*>(endpoints->buffer);

  for (int32_t k = 0; k < edgeCount; ++k) {
    const OutlineEdge edge = LoadEdge(&list[k]);
    const Point2 atStart = LoadPoint(At(position, edge.start));
    const Point2 atEnd = LoadPoint(At(position, edge.end));
    const int32_t base = CornerBase(vertexCount, k);
    StorePoint(At(out, edge.start), atEnd);
    StorePoint(At(out, base), atEnd);                    // corner 0 sits on the start
    StorePoint(At(out, WrappingAdd(base, 1)), atStart);  // corner 1 sits on the end
    StorePoint(At(out, WrappingAdd(base, 2)), atEnd);    // corner 2 sits on the start
    StorePoint(At(out, WrappingAdd(base, 3)), atEnd);    // corner 3 sits on the start
  }
}

}  // namespace
}  // namespace outline2d

OUTLINE2D_EXPORT_ROUTINE(PairEdgeEndpoints, outline2d::PairEdgeEndpoints,
                         (vertices, edges, unused0, unused1, endpoints))
