// The inputs of the whole-pipeline benchmarks: large generated outlines written as the files the
// tool reads, so that reading them is measured with the rest.
#pragma once

#include <string>
#include <vector>

namespace outline2d::bench {

// The families, each made at any number of points (at least 1000). Coordinates are floats, as
// the tool keeps them, written in their shortest form that reads back exactly.
enum class PipelineFamily {
  // One ring: radius 1000 (1 + 0.01 sin 97θ).
  kNoisyCircle,
  // A square of side 2000 with up to 10^4 small circular holes on a grid inside it, the
  // remaining points spread evenly over the holes (at least 8 points a hole, so fewer holes
  // below 80004 points).
  kSquareWithHoles,
  // A GeoJSON FeatureCollection of up to 10^4 squares of side 10 on a grid, each touching its
  // neighbours along whole edges, the edges subdivided to reach the point count (at least 4
  // points a square, so fewer squares below 40000 points).
  kSquareGrid,
  // One ring, its points alternating between radii 1000 and 500: n / 2 thin spikes.
  kAlternatingStar,
};

struct PipelineFamilyInfo {
  PipelineFamily family;
  const char* name;  // the benchmark's case name
};

const std::vector<PipelineFamilyInfo>& PipelineFamilies();

// The file's text: polygon JSON (a list of polygons, each a list of rings of [x, y]) for the
// single polygons, a GeoJSON FeatureCollection for the grid. `points` counts every point once
// (GeoJSON's closing repeat of a ring's first point is not counted).
std::string PipelineInputText(PipelineFamily family, long points);

}  // namespace outline2d::bench
