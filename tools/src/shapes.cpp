/*
 * Turns raw point lists into outlines fit for the edge model. Repeated neighbours go first, then
 * the closing duplicate of a ring, and only then is the shape counted and measured, since those
 * tests depend on the trimming. Both tidying entry points share that path and differ in how they
 * report a failure. The narrowing of coordinates from double to float stands apart from it.
 */
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "errors.h"
#include "polygon_ops.h"

namespace outline2d::tool {

// Shoelace sum that wraps from the last point to the first. A closing duplicate adds nothing to
// it, and an empty ring gives 0.
double RingArea(const std::vector<Point2>& ring) {
  double twice = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const Point2& a = ring[i];
    const Point2& b = i + 1 < ring.size() ? ring[i + 1] : ring.front();
    twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return twice / 2;
}

namespace {

bool SamePoint(const Point2& a, const Point2& b) {
  return a.x == b.x && a.y == b.y;
}

std::vector<Point2> WithoutRepeats(std::vector<Point2> points) {
  points.erase(std::unique(points.begin(), points.end(), SamePoint), points.end());
  return points;
}

}  // namespace

std::optional<Shape> TidyShapeOrDrop(std::vector<Point2> points, bool closed, std::string& reason) {
  Shape shape{WithoutRepeats(std::move(points)), closed};
  if (closed) {
    // A B A shrinks to A B here and then fails the three-point test.
    while (shape.points.size() > 1 && SamePoint(shape.points.front(), shape.points.back())) {
      shape.points.pop_back();
    }
    if (shape.points.size() < 3) {
      reason = "degenerate ring: fewer than 3 distinct points";
      return std::nullopt;
    }
    // A ring that crosses itself can have no signed area and still enclose some.
    if (RingArea(shape.points) == 0 && EvenOddArea({shape}) == 0) {
      reason = "degenerate ring: it encloses no area";
      return std::nullopt;
    }
  } else if (shape.points.size() < 2) {
    reason = "degenerate line: fewer than 2 distinct points";
    return std::nullopt;
  }
  return shape;
}

Shape TidyShape(std::vector<Point2> points, bool closed, const std::string& file,
                const std::string& where) {
  std::string reason;
  auto shape = TidyShapeOrDrop(std::move(points), closed, reason);
  // Refuse must not return, because the next line dereferences the optional.
  if (!shape) Refuse(file, where + ": " + reason);
  return std::move(*shape);
}

float ToCoordinate(double value, const std::string& file, const std::string& where) {
  if (!std::isfinite(value)) Refuse(file, where + ": coordinate is not a finite number");
  // Tested as a double, since narrowing a value beyond float's range is undefined.
  if (std::fabs(value) > std::numeric_limits<float>::max()) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    Refuse(file, where + ": coordinate " + text + " is too large for 32-bit floats");
  }
  return static_cast<float>(value);
}

}  // namespace outline2d::tool
