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

#include "outline2d/host.h"

namespace outline2d::host {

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
