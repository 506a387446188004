// FillInterior (fill_interior.cpp): the outline mesh followed by the triangulated inside of its
// closed outlines. The export runs it inside a frame record; the tests that link the fill's
// sources run it the same way.
#pragma once

#include "abi/boundary.h"

namespace outline2d {

void FillInterior(const NativeArray* meshVertices, const NativeArray* meshIndices,
                  const NativeArray* outlineEdges, NativeArray* resultVertices,
                  NativeArray* resultIndices, int32_t* fillStart, int32_t* fillCount);

}  // namespace outline2d
