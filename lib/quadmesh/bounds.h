// The result record of MeasureBounds: centre and half-extents, z always 0.
#pragma once

namespace outline2d {

struct OutlineBounds {
  float centerX, centerY, centerZ;
  float extentX, extentY, extentZ;
};
static_assert(sizeof(OutlineBounds) == 24);

}  // namespace outline2d
