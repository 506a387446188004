// The tool's own uses of the polygon library: rewriting rings into simple ones for --clean, at
// the precision of the host's polygon services (coordinates scaled by 65536 and rounded to
// integers), and measuring the area that rings enclose, on a grid chosen from their extent.
#pragma once

#include <string>
#include <vector>

#include "model.h"

namespace outline2d::tool {

constexpr double kPolygonScale = 65536.0;

// The largest coordinate magnitude the polygon library takes at kPolygonScale (about 3.5e13):
// the host's polygon services, which merge triangle lists and shrink outlines, scale by it too,
// and return nothing for coordinates past it.
constexpr double kLargestPolygonCoordinate = 0x1p61 / kPolygonScale;

// Throws std::invalid_argument "STEP: coordinates too large for the polygon library (...)"
// when a vertex lies past kLargestPolygonCoordinate, so that a step needing the library is
// refused before it runs rather than come out empty.
void RequireWithinPolygonRange(const std::vector<Vertex3>& vertices, const std::string& step);
void RequireWithinPolygonRange(const std::vector<Shape>& rings, const std::string& step);

// The even-odd union of `rings`, as strictly simple rings: outer outlines counter-clockwise,
// holes clockwise. Crossing rings are cut at their crossings; rings that cancel out vanish.
// Throws std::invalid_argument for coordinates past kLargestPolygonCoordinate.
std::vector<Shape> CleanRings(const std::vector<Shape>& rings);

// The area inside `rings` under the even-odd rule.
double EvenOddArea(const std::vector<Shape>& rings);

}  // namespace outline2d::tool
