// The oracle's entry points: FillInterior as the export runs it, and the tessellator beneath it.
#pragma once

#include "fill_oracle/tess_types.h"

namespace outline2d::oracle {

void FillInteriorInFrame(const NativeArray* meshVertices, const NativeArray* meshIndices,
                         const NativeArray* outlineEdges, NativeArray* resultVertices,
                         NativeArray* resultIndices, int32_t* fillStart, int32_t* fillCount);

}  // namespace outline2d::oracle
