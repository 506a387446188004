// Typed calls of the outline edge model and edge-quad mesh routines.
//
// FlipOutlineWinding and ScanVertexSharing check the indices they touch themselves, LineListToEdges
// reads its lines unchecked (docs/hosting.md says which checks each routine makes); a bad
// argument comes back as AbortError with the library's exception type and message. Every typed
// call refuses an array record with a null buffer and a non-zero length (InvalidInput). The mesh
// routines (PairEdgeEndpoints, BuildQuadVertices, BuildQuadIndices) check nothing and trust
// their caller, so their typed calls validate first: an edge index outside the vertex array, a
// shape start outside [0, E] or an output array too short is refused with InvalidInput before
// the library is called, and nothing is written.
#pragma once

#include <cstdint>
#include <span>

#include "outline/edge_model.h"
#include "outline2d/host.h"
#include "quadmesh/quad_vertex.h"

namespace outline2d::host {

using outline2d::QuadVertex;
using outline2d::VertexShare;

// An array argument: an array the host owns, or one the library created for it.
template <typename T>
class ArrayRef {
 public:
  ArrayRef(HostArray<T>& array) : record_(array.get()) {}    // NOLINT: implicit on purpose
  ArrayRef(ResultArray<T>& array) : record_(array.get()) {}  // NOLINT: implicit on purpose
  NativeArray* get() const { return record_; }
  int32_t size() const { return record_->length; }
  std::span<const T> span() const {
    return {static_cast<const T*>(record_->buffer), static_cast<size_t>(record_->length)};
  }

 private:
  NativeArray* record_;
};

// The outline edge model as LineListToEdges returns it.
struct EdgeModel {
  ResultArray<OutlineEdge> edges;
  ResultArray<int32_t> shapeStarts;
  ResultArray<uint8_t> shapeClosed;
};
EdgeModel LineListToEdges(ArrayRef<int32_t> lines);

// Reverses every shape of `edges` in place.
void FlipOutlineWinding(ArrayRef<int32_t> shapeStarts, ArrayRef<OutlineEdge> edges);

struct VertexSharing {
  bool anyShared = false;
  int32_t slotCount = 0;
  ResultArray<VertexShare> shares;  // one record per vertex
};
VertexSharing ScanVertexSharing(ArrayRef<OutlineEdge> edges, int32_t vertexCount);

// Sizes of the outline mesh: V + 4E vertices, and the indices BuildQuadIndices writes (nine per
// edge of every shape it processes).
int64_t QuadVertexCount(int32_t vertexCount, int32_t edgeCount);
int64_t QuadIndexCount(std::span<const int32_t> shapeStarts, int32_t edgeCount);

// `endpoints` needs V + 4E elements.
void PairEdgeEndpoints(ArrayRef<Vertex3> vertices, ArrayRef<OutlineEdge> edges,
                       ArrayRef<Point2> endpoints);
// `attributes` and `quadVertices` need V + 4E elements each.
void BuildQuadVertices(ArrayRef<Vertex3> vertices, ArrayRef<OutlineEdge> edges,
                       ArrayRef<Point2> attributes, ArrayRef<QuadVertex> quadVertices);
// `quadIndices` needs QuadIndexCount(shapeStarts, E) elements.
void BuildQuadIndices(ArrayRef<Vertex3> vertices, ArrayRef<OutlineEdge> edges,
                      ArrayRef<int32_t> shapeStarts, ArrayRef<int32_t> quadIndices);

}  // namespace outline2d::host
