// FlipOutlineWinding: reverses the walking direction of every shape in place. Within a shape
// the order of the edges is reversed and each edge has its start and end exchanged; the shape
// starts keep their values. Every element access is checked.
#include "abi/routines.h"
#include "frame/entry.h"
#include "outline/edge_access.h"

namespace outline2d {

namespace {

void FlipOutlineWinding(const NativeArray* shapeStarts, const NativeArray* edges) {
  const NativeArray starts = *shapeStarts;
  const NativeArray list = *edges;
  ShapeEdges shape;
  for (int32_t i = 0; CheckedShapeAt(starts, i, list.length, &shape); ++i) {
    const int32_t first = shape.first, end = shape.end;
    // Pairs from both ends swap places, each reversed; an odd middle edge is reversed alone.
    const int32_t count = end - first;
    const int32_t half = count >> 1;
    for (int32_t k = 0; k < half; ++k) {
      const int32_t p = first + k;
      const int32_t q = end - 1 - k;
      const OutlineEdge atP = CheckedRead<OutlineEdge>(list, p);
      const OutlineEdge atQ = CheckedRead<OutlineEdge>(list, q);
      CheckedWrite(list, p, Reversed(atQ));
      CheckedWrite(list, q, Reversed(atP));
    }
    if ((count & 1) != 0) {
      const int32_t middle = first + half;
      CheckedWrite(list, middle, Reversed(CheckedRead<OutlineEdge>(list, middle)));
    }
  }
}

}  // namespace
}  // namespace outline2d

OUTLINE2D_EXPORT_ROUTINE(FlipOutlineWinding, outline2d::FlipOutlineWinding, (shapeStarts, edges))
