// The tessellation driver (driver.cpp): the phases in order over one workspace, started again
// with more room when a run outgrows the compact sizes.
#pragma once

#include "fill/tess_types.h"

namespace outline2d {

// The point counts the tessellator takes; others give an empty fill. Point indices must stay
// below 65535, the corner the edge table reserves for "none".
inline bool TessellatorTakes(int32_t pointCount) {
  return pointCount >= 3 && pointCount <= 65535;
}

// Creates *indices (the fill's index list, its first indexCount entries in use) when the run
// succeeds; the fill's vertices are the first vertexCount points.
TessOutput Tessellate(int32_t allocator, TessRules rules, const NativeArray& points,
                      const NativeArray& edges, NativeArray* indices);

}  // namespace outline2d
