// The outline mesh vertex record. Mesh vertex i < V is outline vertex i; corner c of edge k is
// mesh vertex V + 4k + c.
#pragma once

#include <stddef.h>

namespace outline2d {

struct QuadVertex {
  float positionX, positionY, positionZ;
  float vertexKind;  // -1 outline or fill vertex; 0, 0, 1, 3 for corners 0 to 3
  float spare;
  float attributeX, attributeY;
};
static_assert(sizeof(QuadVertex) == 28);
static_assert(offsetof(QuadVertex, positionX) == 0 && offsetof(QuadVertex, positionY) == 4 &&
              offsetof(QuadVertex, positionZ) == 8 && offsetof(QuadVertex, vertexKind) == 12 &&
              offsetof(QuadVertex, spare) == 16 && offsetof(QuadVertex, attributeX) == 20 &&
              offsetof(QuadVertex, attributeY) == 24);

}  // namespace outline2d
