// Typed call of FillInterior: the outline mesh followed by the triangulated inside of its
// closed outlines. Runs through Host::Invoke.
#pragma once

#include <cstdint>

#include "outline2d/host.h"

namespace outline2d::host {

struct FillResult {
  ResultArray<QuadVertex> vertices;  // the input mesh vertices, then the fill vertices
  ResultArray<int32_t> indices;      // the input mesh indices, then the fill indices
  int32_t fillStart = 0;             // where the fill indices begin
  int32_t fillCount = 0;             // how many fill indices there are
};

FillResult FillInterior(ArrayRef<QuadVertex> meshVertices, ArrayRef<int32_t> meshIndices,
                        ArrayRef<OutlineEdge> outlineEdges);

}  // namespace outline2d::host
