// The outline mesh that FillInterior takes, built from an outline by our own routines before
// any timing starts: LineListToEdges, PairEdgeEndpoints, BuildQuadVertices, BuildQuadIndices.
#pragma once

#include <cstdint>

#include "library_calls.h"
#include "outlines.h"

namespace outline2d::bench {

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
