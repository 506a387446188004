// The outline edge model: an OutlineEdge list, ShapeStarts and ShapeClosed (their records, and
// the plan record of ScanVertexSharing, are in abi/boundary.h).
//
// The edges of one shape are a contiguous run of the edge list, in walking order. ShapeStarts
// entry k is the index of shape k's first edge; shape k runs up to the next entry, or to the end
// of the edge list for the last shape. The list of shapes ends at the end of the array or at its
// first negative entry (the terminator is -1); writers write one entry per shape and no
// terminator. ShapeClosed holds one byte per shape: 1 for a closed loop, 0 for an open chain.
#pragma once

#include "abi/boundary.h"

namespace outline2d {

inline OutlineEdge Reversed(OutlineEdge edge) {
  return OutlineEdge{edge.end, edge.start};
}

// Signed 32-bit addition that wraps instead of overflowing.
inline int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace outline2d
