// The whole pipeline over one checked input: the edge model, the optional clean-up, shrinking and
// flipping, the edge-quad mesh, the fill and the bounds, every routine through the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model.h"
#include "outline2d/prepare.h"
#include "routines.h"

namespace outline2d::tool {

struct PipelineOptions {
  bool repair = true;  // rewrite crossing, overlapping and nearly coinciding rings first
  bool stats = false;  // measure the areas for --stats
  bool clean = false;
  std::optional<float> shrink;
  bool flip = false;
  bool sharing = false;
};

struct StageReport {
  std::string name;
  double milliseconds = 0;
  int64_t peakBytes = 0;  // peak of host-tracked memory during the stage
};

struct SharingReport {
  SharingPlan plan;
  int32_t sharedVertices = 0;  // vertices that start two or more edges
};

struct PipelineResult {
  // The edge model the mesh was built from: closed shapes first, every closed-shape edge
  // leaving a vertex of its own, so that the filled outlines' vertices are the first ones.
  EdgeModel model;
  int32_t closedShapes = 0;
  int32_t closedEdges = 0;  // the edges handed to the fill: 0 .. closedEdges - 1
  FilledMesh mesh;          // the edge-quad mesh followed by the fill
  OutlineBounds bounds{};
  std::optional<SharingReport> sharing;
  std::vector<prepare::Crossing> crossings;  // the first few
  size_t crossingCount = 0;
  double outlineArea = 0;  // even-odd area inside the closed outlines
  double fillArea = 0;     // area of the fill triangles
  std::vector<StageReport> stages;
  std::vector<std::string> warnings;  // one line each, naming the input
};

PipelineResult RunPipeline(const Input& input, const PipelineOptions& options);

// The most mesh vertices the 16-bit quad indices can address.
constexpr int64_t kMaxMeshVertices = 65536;

}  // namespace outline2d::tool
