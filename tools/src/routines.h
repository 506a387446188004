// The library's routines as the pipeline uses them: each takes and returns the tool's own
// vectors and runs through the reference host's typed calls, except the edge-quad mesh, which
// stays in the host's arrays from the routines that build it to FillInterior. A failure inside
// the library leaves as outline2d::host::AbortError.
#pragma once

#include <cstdint>
#include <vector>

#include "model.h"

namespace outline2d::tool {

using outline2d::QuadVertex;

// LineListToEdges over `lines` (two vertex indices per line); the vertices are kept as given.
EdgeModel EdgesFromLines(const std::vector<Vertex3>& vertices, const std::vector<int32_t>& lines);

// TriangleListToEdges: the outline of the area the triangles cover, over new vertices.
EdgeModel EdgesFromTriangles(const std::vector<Vertex3>& vertices,
                             const std::vector<int32_t>& triangles);

// ShrinkOutlines, as the raw result: closed outlines first, then the open shapes, each open
// shape followed by one unused edge slot.
struct ShrinkResult {
  std::vector<Vertex3> vertices;
  std::vector<OutlineEdge> edges;
  std::vector<int32_t> shapeStarts;
};
ShrinkResult ShrinkOutlines(const EdgeModel& model, float amount);

// FlipOutlineWinding, in place.
void FlipOutlineWinding(EdgeModel& model);

// ScanVertexSharing over the model's edges and vertices.
struct SharingPlan {
  bool anyShared = false;
  int32_t slotCount = 0;
  std::vector<int32_t> useCount;  // per vertex: the copies a split would need
};
SharingPlan ScanVertexSharing(const EdgeModel& model);

// The edge-quad mesh: PairEdgeEndpoints, BuildQuadVertices, BuildQuadIndices.
struct QuadMesh {
  host::HostArray<QuadVertex> vertices;  // V + 4E
  host::HostArray<int32_t> indices;      // 9 per edge
};
QuadMesh BuildQuadMesh(const EdgeModel& model);

// FillInterior over `mesh` and `fillEdges`, the first edges of the model, which must be closed
// loops over the first `fillEdges` vertices.
struct FilledMesh {
  std::vector<QuadVertex> vertices;
  std::vector<int32_t> indices;
  int32_t fillStart = 0;
  int32_t fillCount = 0;
};
FilledMesh FillInterior(QuadMesh& mesh, std::vector<OutlineEdge> fillEdges);

// MeasureBounds.
OutlineBounds MeasureBounds(const std::vector<Vertex3>& vertices);

}  // namespace outline2d::tool
