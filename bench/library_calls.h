// Our routines as the benchmarks call them: through the reference host's exports, each call run
// by Host::Invoke as the host's typed calls do. A routine the loaded library does not export
// throws NotInLibrary, so that its benchmarks report it instead of failing.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "outline2d/host.h"

namespace outline2d::bench {

using host::HostArray;
using host::ResultArray;

class NotInLibrary : public std::runtime_error {
 public:
  explicit NotInLibrary(const std::string& routine)
      : std::runtime_error(routine + " is not exported by the library yet") {}
};

struct EdgeModel {
  ResultArray<OutlineEdge> edges;
  ResultArray<int32_t> shapeStarts;
  ResultArray<uint8_t> shapeClosed;
};

// The 16-byte plan record of ScanVertexSharing.
struct VertexShare {
  int32_t useCount;
  int32_t firstSlot;
  int32_t unused0;
  int32_t unused1;
};

struct SharingPlan {
  bool anyShared = false;
  int32_t slotCount = 0;
  ResultArray<VertexShare> shares;
};

EdgeModel LineListToEdges(HostArray<int32_t>& lines);
void FlipOutlineWinding(HostArray<int32_t>& shapeStarts, HostArray<OutlineEdge>& edges);
SharingPlan ScanVertexSharing(HostArray<OutlineEdge>& edges, int32_t vertexCount);

// The callers size `endpoints`, `attributes`, `quadVertices` (V + 4E) and `quadIndices` (9E).
void PairEdgeEndpoints(HostArray<Vertex3>& vertices, HostArray<OutlineEdge>& edges,
                       HostArray<Point2>& endpoints);
void BuildQuadVertices(HostArray<Vertex3>& vertices, HostArray<OutlineEdge>& edges,
                       HostArray<Point2>& attributes, HostArray<QuadVertex>& quadVertices);
void BuildQuadIndices(HostArray<Vertex3>& vertices, HostArray<OutlineEdge>& edges,
                      HostArray<int32_t>& shapeStarts, HostArray<int32_t>& quadIndices);

}  // namespace outline2d::bench
