// Stroke outlines: the area a stroke paints along a path, in the path's own coordinates.
#pragma once

#include <vector>

#include "outline2d/prepare.h"

namespace outline2d::prepare {

// The area `stroke` paints along `subpaths` (already closed where they should be), as the rings
// of a union: outer boundaries counter-clockwise, holes clockwise, every point within about
// 2^-30 of the stroke's extent of where it belongs. Round joins and caps are flattened with no
// chord further than `tolerance` from its arc. Empty for a stroke of width 0.
std::vector<std::vector<Point>> StrokeOutline(const std::vector<Subpath>& subpaths,
                                              const Stroke& stroke, double tolerance);

}  // namespace outline2d::prepare
