// The outline mesh that FillInterior takes, built from an outline by our own routines before
// any timing starts: LineListToEdges, PairEdgeEndpoints, BuildQuadVertices, BuildQuadIndices.
#pragma once

#include <cstdint>

#include "library_calls.h"
#include "outlines.h"

namespace outline2d::bench {

// The edges and shape starts of the outline's closed rings: from LineListToEdges on the closed
// line list, or, while the library lacks that routine, the same lines read as pairs.
void BuildEdgeModel(const Outline& outline, HostArray<OutlineEdge>& edges,
                    HostArray<int32_t>& shapeStarts);

struct OutlineMesh {
  explicit OutlineMesh(const Outline& outline);

  HostArray<Vertex3> vertices;
  HostArray<OutlineEdge> edges;
  HostArray<int32_t> shapeStarts;
  HostArray<QuadVertex> quadVertices;  // V + 4E
  HostArray<int32_t> quadIndices;      // 9E
  // False while the library lacks the edge-quad routines: the mesh is then the outline
  // vertices alone (kind -1) with no quad indices, which is all the fill reads.
  bool hasQuads = false;
};

}  // namespace outline2d::bench
