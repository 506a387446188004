// The fixed-point grids the polygon library computes on.
#pragma once

#include <cmath>
#include <polyclipping/clipper.hpp>
#include <vector>

#include "outline2d/prepare.h"

namespace outline2d::prepare {

// The scale 2^k with k as large as it can be while a coordinate of magnitude `maxAbs` stays at
// most 2^bits - 1 grid steps from the origin, so that it still does after rounding. 1 when
// `maxAbs` is 0: nothing then needs a finer grid.
double GridScale(double maxAbs, int bits);

// The grid point nearest to `p`, on the grid of step 1 / `scale`.
inline ClipperLib::IntPoint ToGrid(Point p, double scale) {
  return {static_cast<ClipperLib::cInt>(std::llround(p.x * scale)),
          static_cast<ClipperLib::cInt>(std::llround(p.y * scale))};
}

ClipperLib::Path ToGrid(const std::vector<Point>& points, double scale);

// A path on the grid of step 1 / `scale` as a float ring: exact while the grid's points stay
// below 2^24 steps and the step is a power of two.
Ring FromGrid(const ClipperLib::Path& path, double scale);

}  // namespace outline2d::prepare
