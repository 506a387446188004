// The outline edge model: an OutlineEdge list (frame/native_array.h), ShapeStarts and
// ShapeClosed, and the plan record of ScanVertexSharing.
//
// The edges of one shape are a contiguous run of the edge list, in walking order. ShapeStarts
// entry k is the index of shape k's first edge; shape k runs up to the next entry, or to the end
// of the edge list for the last shape. The list of shapes ends at the end of the array or at its
// first negative entry (the terminator is -1); writers write one entry per shape and no
// terminator. ShapeClosed holds one byte per shape: 1 for a closed loop, 0 for an open chain.
#pragma once

#include "frame/native_array.h"

namespace outline2d {

// How the copies of one vertex would be laid out if shared vertices were split: the copies of
// the vertex occupy slots firstSlot .. firstSlot + useCount - 1.
struct VertexShare {
  int32_t useCount;   // edges leaving the vertex; 1 if edges only reach it; else 0
  int32_t firstSlot;  // -1 when useCount is 0
  int32_t reserved0;  // always 0
  int32_t reserved1;  // always 0
};
static_assert(sizeof(VertexShare) == 16);
static_assert(offsetof(VertexShare, useCount) == 0 && offsetof(VertexShare, firstSlot) == 4 &&
              offsetof(VertexShare, reserved0) == 8 && offsetof(VertexShare, reserved1) == 12);
static_assert(offsetof(OutlineEdge, start) == 0 && offsetof(OutlineEdge, end) == 4);

inline OutlineEdge Reversed(OutlineEdge edge) {
  return OutlineEdge{edge.end, edge.start};
}

// Signed 32-bit addition that wraps instead of overflowing.
inline int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace outline2d
