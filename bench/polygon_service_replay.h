// The host polygon-service work inside ShrinkOutlines and TriangleListToEdges, done alone: the
// same clip and offset requests the routines make, sent straight to the host's services (found
// by their host names), so that the share of the routine's time spent in them can be shown.
#pragma once

#include <cstdint>
#include <vector>

#include "outlines.h"

namespace outline2d::bench {

// TriangleListToEdges' request: one closed path of three points per triangle, merged.
void ReplayTriangleMerge(const std::vector<Point2>& trianglePoints);

// ShrinkOutlines' requests for closed rings: the merge (only for two rings or more), then the
// offset inward by `amount`.
void ReplayShrink(const Outline& outline, float amount);

// The points of every triangle corner in order, as TriangleListToEdges gathers them.
std::vector<Point2> TriangleCornerPoints(const std::vector<Vertex3>& vertices,
                                         const std::vector<int32_t>& triangles);

}  // namespace outline2d::bench
