// The tool's own uses of the polygon library: rewriting rings into simple ones for --clean, at
// the precision of the host's polygon services (coordinates scaled by 65536 and rounded to
// integers), and measuring the area that rings enclose, on a grid chosen from their extent.
#pragma once

#include <vector>

#include "model.h"

namespace outline2d::tool {

constexpr double kPolygonScale = 65536.0;

// The even-odd union of `rings`, as strictly simple rings: outer outlines counter-clockwise,
// holes clockwise. Crossing rings are cut at their crossings; rings that cancel out vanish.
// Throws std::invalid_argument for coordinates that scaled so would pass the library's range.
std::vector<Shape> CleanRings(const std::vector<Shape>& rings);

// The area inside `rings` under the even-odd rule.
double EvenOddArea(const std::vector<Shape>& rings);

}  // namespace outline2d::tool
