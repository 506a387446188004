// Checks and tidies the outlines that the readers collect.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model.h"

namespace outline2d::tool {

// Signed area of a closed ring (positive when it turns counter-clockwise), in double precision.
double RingArea(const std::vector<Point2>& ring);

// Makes `shape` ready for the edge model: drops points that repeat the one before them and, for
// a closed shape, a last point that repeats the first (a common way of writing a ring). Refuses
// a degenerate shape: a ring with fewer than three distinct points or no area, a chain with
// fewer than two points. `where` names the shape in messages ("polygon 2, ring 1").
Shape TidyShape(std::vector<Point2> points, bool closed, const std::string& file,
                const std::string& where);

// As TidyShape, but a degenerate shape comes back empty with `reason` saying why, instead of
// being refused.
std::optional<Shape> TidyShapeOrDrop(std::vector<Point2> points, bool closed, std::string& reason);

// Converts a coordinate read as double to the 32-bit float the library works in, refusing
// values that are not finite or do not fit.
float ToCoordinate(double value, const std::string& file, const std::string& where);

}  // namespace outline2d::tool
