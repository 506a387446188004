// The inputs of the benchmarks: closed outlines as rings of points, made by formula or read from
// the bundled sample files, and the forms the routines and the peers take them in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outline2d/host.h"

namespace outline2d::bench {

using Ring = std::vector<Point2>;

// Closed rings, the first the outer one; the area inside is the even-odd area of all rings.
struct Outline {
  std::string name;
  std::vector<Ring> rings;
  int32_t vertexCount() const;
};

// n points on a circle.
Outline ConvexPolygon(int32_t n);
// n points alternating between two radii: n / 2 spikes, every second point reflex.
Outline StarPolygon(int32_t n);
// A circle of n / 2 points with n / 16 octagonal holes on a grid inside it (n >= 16).
Outline PolygonWithHoles(int32_t n);
// `edgeCount` edges in closed rings of `ringSize` points each (the last ring may be shorter),
// side by side on a grid: the bulk inputs of the edge-model and edge-quad benchmarks.
Outline RingGrid(int32_t edgeCount, int32_t ringSize);
// A sample file: a list of rings of [x, y]; a closing point that repeats the first is dropped.
Outline LoadSampleOutline(const std::string& path);

// The sample files, found in the directory the build recorded.
std::string SamplePath(const std::string& fileName);

// All rings' points back to back, as vertices (z = 0).
std::vector<Vertex3> OutlineVertices(const Outline& outline);
// A line list that walks every ring and closes it: (i, i+1), ..., (last, first).
std::vector<int32_t> ClosedLineList(const Outline& outline);

}  // namespace outline2d::bench
