// The whole pipeline over one checked input: the edge model, the optional clean-up, shrinking and
// flipping, the edge-quad mesh, the fill and the bounds, every routine through the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model.h"
#include "outline2d/prepare.h"
#include "progress.h"
#include "routines.h"

namespace outline2d::tool {

struct PipelineOptions {
  bool repair = true;            // rewrite crossing, overlapping and nearly coinciding rings first
  bool stats = false;            // measure the areas for --stats
  Progress* progress = nullptr;  // told each stage, when given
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

// The fill triangles of one GeoJSON feature within a mesh: indices fillBegin .. fillBegin +
// fillCount of its fill (counted from fillStart).
struct FeatureRange {
  int32_t feature = 0;
  int32_t fillBegin = 0;
  int32_t fillCount = 0;
};

// One mesh of the result: at most kMaxMeshVertices vertices.
struct MeshPart {
  // The edge model the mesh was built from: closed shapes first, every closed-shape edge
  // leaving a vertex of its own, so that the filled outlines' vertices are the first ones.
  EdgeModel model;
  int32_t closedShapes = 0;
  int32_t closedEdges = 0;  // the edges handed to the fill: 0 .. closedEdges - 1
  FilledMesh mesh;          // the edge-quad mesh followed by the fill
  OutlineBounds bounds{};
  std::vector<FeatureRange> features;  // GeoJSON features, when they are kept apart
};

struct PipelineResult {
  // One mesh, unless the input was too large for one call or its features are kept apart:
  // then as many as the calls' results need at kMaxMeshVertices each.
  std::vector<MeshPart> meshes;
  int32_t calls = 1;  // FillInterior calls made
  std::optional<SharingReport> sharing;
  std::vector<prepare::Crossing> crossings;  // the first few
  size_t crossingCount = 0;
  // What the repair rewrote: rings, and the polygons (or GeoJSON features) they belong to.
  int32_t repairedRings = 0;
  int32_t repairedRegions = 0;
  double outlineArea = 0;  // area inside the closed outlines (with --stats)
  double fillArea = 0;     // area of the fill triangles
  std::vector<StageReport> stages;
  std::vector<std::string> warnings;  // one line each, naming the input
};

PipelineResult RunPipeline(const Input& input, const PipelineOptions& options);

// The most mesh vertices the 16-bit quad indices can address.
constexpr int64_t kMaxMeshVertices = 65536;

// The most points one FillInterior call is given: well below where its work arrays' sizes
// run out, and with its edge-quad mesh well below kMaxMeshVertices.
constexpr int32_t kCallPoints = 6000;

}  // namespace outline2d::tool
