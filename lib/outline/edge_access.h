// Reading the edge model (outline/edge_model.h): the walk over its shapes, and its indices as the
// 16-bit index lists take them.
#pragma once

#include "frame/arrays.h"
#include "outline/edge_model.h"

namespace outline2d {

// The edges of one shape: first .. end - 1 of the edge list. A shape may be empty, and its
// entries are not checked against the edge list: callers that read its edges decide what a
// shape outside the list or ending before it starts means.
struct ShapeEdges {
  int32_t first;
  int32_t end;
};

// Shape i of a list of `count` ShapeStarts entries, each read by `read`; false when the list has
// ended before it (at its end or at a negative entry). The entries are read in order, i then
// i + 1, and only as far as the answer needs.
template <typename Read>
inline bool ShapeAt(int32_t count, int32_t i, int32_t edgeCount, Read read, ShapeEdges* shape) {
  if (i >= count) return false;
  const int32_t first = read(i);
  if (first < 0) return false;
  int32_t end = edgeCount;
  if (i + 1 < count) {
    const int32_t next = read(i + 1);
    if (next >= 0) end = next;
  }
  *shape = ShapeEdges{first, end};
  return true;
}

// The walk with every read of ShapeStarts checked, failing as the checked access would.
inline bool CheckedShapeAt(const NativeArray& shapeStarts, int32_t i, int32_t edgeCount,
                           ShapeEdges* shape) {
  return ShapeAt(
      shapeStarts.length, i, edgeCount,
      [&shapeStarts](int32_t k) { return CheckedRead<int32_t>(shapeStarts, k); }, shape);
}

// The walk over entries the caller vouches for.
inline bool UncheckedShapeAt(const int32_t* starts, int32_t count, int32_t i, int32_t edgeCount,
                             ShapeEdges* shape) {
  return ShapeAt(
      count, i, edgeCount, [starts](int32_t k) { return starts[k]; }, shape);
}

// An index reduced to the low 16 bits that the host's index lists keep.
inline int32_t Low16(int32_t index) {
  return index & 0xFFFF;
}

}  // namespace outline2d
