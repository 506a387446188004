// Clearing up the rare crossings that the polygon library leaves in its results.
#pragma once

#include <polyclipping/clipper.hpp>
#include <vector>

#include "outline2d/prepare.h"

namespace outline2d::prepare {

// `rings` on the grid of step 1 / `scale` (every point a grid point), each edge listed in
// `crossings` given the grid point nearest to where it crosses, in order along the edge. A
// union of these meets the two edges at a shared vertex, which it cannot miss.
ClipperLib::Paths WithCrossingPoints(const std::vector<Ring>& rings,
                                     const std::vector<Crossing>& crossings, double scale);

}  // namespace outline2d::prepare
