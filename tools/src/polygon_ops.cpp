/*
 * Puts rings on an integer grid, has Clipper unite them under the even-odd rule, and turns the
 * result into float rings or an area. CleanRings works on the fixed grid of kPolygonScale and so
 * checks the range first, while EvenOddArea fits its grid to the largest coordinate. Both go
 * through EvenOddUnion, which leaves its result in grid steps for the caller to scale back.
 */
#include "polygon_ops.h"

#include <algorithm>
#include <cmath>
#include <polyclipping/clipper.hpp>
#include <stdexcept>

namespace outline2d::tool {

namespace cl = ClipperLib;

namespace {

// The polygon library refuses coordinates past this many grid steps from the origin.
constexpr double kLargestStep = 0x1p61;
// 2^61 / 2^16 is 2^45, and powers of two are exact in a double, so comparing with == is sound.
static_assert(kLargestPolygonCoordinate * kPolygonScale == kLargestStep);

double LargestMagnitude(const std::vector<Shape>& rings) {
  double largest = 0;
  for (const Shape& ring : rings) {
    for (const Point2& p : ring.points) {
      largest = std::max({largest, std::fabs(double{p.x}), std::fabs(double{p.y})});
    }
  }
  return largest;
}

// Only x and y are measured; z plays no part in the range.
double LargestMagnitude(const std::vector<Vertex3>& vertices) {
  double largest = 0;
  for (const Vertex3& v : vertices) {
    largest = std::max({largest, std::fabs(double{v.x}), std::fabs(double{v.y})});
  }
  return largest;
}

void RequireWithin(double largest, const std::string& step) {
  // Written so that NaN is refused too.
  if (!(largest <= kLargestPolygonCoordinate)) {
    throw std::invalid_argument(step +
                                ": coordinates too large for the polygon library (at most "
                                "about 3.5e13)");
  }
}

cl::Paths ScaledPaths(const std::vector<Shape>& rings, double scale) {
  cl::Paths paths;
  paths.reserve(rings.size());
  for (const Shape& ring : rings) {
    cl::Path path;
    path.reserve(ring.points.size());
    for (const Point2& p : ring.points) {
      // Rounds to the nearest step: at scale 65536, 0.5 becomes 32768. Points less than a step
      // apart may land on the same one.
      path.emplace_back(static_cast<cl::cInt>(std::llround(p.x * scale)),
                        static_cast<cl::cInt>(std::llround(p.y * scale)));
    }
    paths.push_back(std::move(path));
  }
  return paths;
}

cl::Paths EvenOddUnion(const std::vector<Shape>& rings, double scale) {
  cl::Clipper clipper;
  clipper.StrictlySimple(true);
  clipper.AddPaths(ScaledPaths(rings, scale), cl::ptSubject, true);
  cl::Paths solution;
  // There are no clip paths, so the union only resolves the subject rings against each other. A
  // ring given twice cancels itself out.
  clipper.Execute(cl::ctUnion, solution, cl::pftEvenOdd, cl::pftEvenOdd);
  return solution;
}

}  // namespace

void RequireWithinPolygonRange(const std::vector<Vertex3>& vertices, const std::string& step) {
  RequireWithin(LargestMagnitude(vertices), step);
}
void RequireWithinPolygonRange(const std::vector<Shape>& rings, const std::string& step) {
  RequireWithin(LargestMagnitude(rings), step);
}

std::vector<Shape> CleanRings(const std::vector<Shape>& rings) {
  RequireWithinPolygonRange(rings, "--clean");
  std::vector<Shape> cleaned;
  for (const cl::Path& path : EvenOddUnion(rings, kPolygonScale)) {
    // Fewer than three points enclose nothing.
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

double EvenOddArea(const std::vector<Shape>& rings) {
  // A grid from the extent: fine enough to see any area floats can hold, and never past the
  // library's range, however large the coordinates.
  const double largest = LargestMagnitude(rings);
  if (largest == 0) return 0;
  int exponent = 0;
  std::frexp(largest, &exponent);
  // frexp gives largest = m * 2^exponent with m from 0.5 to below 1, so the largest coordinate
  // lands below 2^52 steps. For 10, m is 0.625 and exponent 4, the scale is 2^48, and 10 becomes
  // 0.625 * 2^52.
  const double scale = std::ldexp(1.0, 52 - exponent);
  double area = 0;
  // Area is signed and holes run the other way, so they subtract: a 10 by 10 square with a 4 by 4
  // hole gives 100 - 16 = 84, once scaled back.
  for (const cl::Path& path : EvenOddUnion(rings, scale)) area += cl::Area(path);
  return area / scale / scale;
}

}  // namespace outline2d::tool
