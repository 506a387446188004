/*
 * Converts float rings to the integer paths that Clipper works on, takes their even-odd union, and
 * turns the result back into rings or into one area. Both public functions go through the same
 * union, so they agree on what counts as inside.
 */
#include "polygon_ops.h"

#include <cmath>
#include <polyclipping/clipper.hpp>

namespace outline2d::tool {

namespace cl = ClipperLib;

namespace {

cl::Paths ScaledPaths(const std::vector<Shape>& rings) {
  cl::Paths paths;
  paths.reserve(rings.size());
  for (const Shape& ring : rings) {
    cl::Path path;
    path.reserve(ring.points.size());
    for (const Point2& p : ring.points) {
      // Rounds to the nearest step of 1/65536: 1.5 becomes 98304 and -0.25 becomes -16384.
      path.emplace_back(static_cast<cl::cInt>(std::llround(p.x * kPolygonScale)),
                        static_cast<cl::cInt>(std::llround(p.y * kPolygonScale)));
    }
    paths.push_back(std::move(path));
  }
  return paths;
}

cl::Paths EvenOddUnion(const std::vector<Shape>& rings) {
  cl::Clipper clipper;
  clipper.StrictlySimple(true);
  clipper.AddPaths(ScaledPaths(rings), cl::ptSubject, true);
  cl::Paths solution;
  clipper.Execute(cl::ctUnion, solution, cl::pftEvenOdd, cl::pftEvenOdd);
  return solution;
}

}  // namespace

std::vector<Shape> CleanRings(const std::vector<Shape>& rings) {
  std::vector<Shape> cleaned;
  for (const cl::Path& path : EvenOddUnion(rings)) {
    if (path.size() < 3) continue;
    Shape ring{{}, true};
    ring.points.reserve(path.size());
    for (const cl::IntPoint& p : path) {
      ring.points.push_back({static_cast<float>(static_cast<double>(p.X) / kPolygonScale),
                             static_cast<float>(static_cast<double>(p.Y) / kPolygonScale)});
    }
    cleaned.push_back(std::move(ring));
  }
  return cleaned;
}

// Clipper gives holes the opposite orientation and so a negative area, which makes the plain sum
// net: a 4 by 4 square with a 2 by 2 hole gives 16 - 4 = 12. Both axes were scaled, hence the
// division by the scale squared.
double EvenOddArea(const std::vector<Shape>& rings) {
  double area = 0;
  for (const cl::Path& path : EvenOddUnion(rings)) area += cl::Area(path);
  return area / (kPolygonScale * kPolygonScale);
}

}  // namespace outline2d::tool
