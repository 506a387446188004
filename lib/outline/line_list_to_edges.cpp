// LineListToEdges: cuts a line list (vertex indices, two per line) into shapes of lines that
// continue each other, tells for each shape whether it closes, and returns the edge model.
// Only indices are involved; they pass into the edges unchecked.
#include "abi/routines.h"
#include "frame/arrays.h"
#include "frame/bytes.h"
#include "frame/entry.h"
#include "outline/edge_model.h"

namespace outline2d {

namespace {

void LineListToEdges(const NativeArray* lines, NativeArray* edges, NativeArray* shapeStarts,
                     NativeArray* shapeClosed) {
  // The line list is read through its buffer and length only, and never written. A trailing
  // index without a partner belongs to no line.
  const int32_t* index = static_cast<const int32_t*>(lines->buffer);
  const int32_t lineCount = lines->length >> 1;
  const int32_t slots = lineCount > 1 ? lineCount : 1;

  NativeArray lineStarts = CreateArrayOf<int32_t>(slots, kAllocatorPersistent, kCleared);
  NativeArray lineClosed = CreateArrayOf<uint8_t>(slots, kAllocatorPersistent, kCleared);
  // The shape count never exceeds the slot count, so these writes stay inside the arrays.
  int32_t* starts = ElementsOf<int32_t>(lineStarts);
  uint8_t* closed = ElementsOf<uint8_t>(lineClosed);

  // A new shape begins after every line that closes its shape, and wherever a line does not
  // leave the vertex the previous line reached. Closure is judged against the vertex the shape
  // left first.
  starts[0] = 0;
  int32_t shape = 0;
  bool closing = false;
  int32_t first = lineCount > 0 ? index[0] : 0;
  for (int32_t j = 0; j < lineCount; ++j) {
    const int32_t from = index[2 * j];
    if (closing || (j > 0 && from != index[2 * j - 1])) {
      closed[shape] = closing ? 1 : 0;
      shape += 1;
      starts[shape] = j;
      first = from;
    }
    closing = index[2 * j + 1] == first;
  }
  closed[shape] = closing ? 1 : 0;
  const int32_t shapeCount = shape + 1;

  *shapeStarts = CreateArrayOf<int32_t>(shapeCount, kAllocatorPersistent, kCleared);
  *shapeClosed = CreateArrayOf<uint8_t>(shapeCount, kAllocatorPersistent, kCleared);
  CopyBytes(shapeStarts->buffer, starts, static_cast<int64_t>(shapeCount) * 4);
  CopyBytes(shapeClosed->buffer, closed, shapeCount);
  DisposeArray(&lineStarts);
  DisposeArray(&lineClosed);

  // The edge list is the line list read as pairs, in the same order.
  *edges = CreateArrayOf<OutlineEdge>(lineCount, kAllocatorPersistent, kUncleared);
  CopyBytes(edges->buffer, index, static_cast<int64_t>(lineCount) * sizeof(OutlineEdge));
}

}  // namespace
}  // namespace outline2d

OUTLINE2D_EXPORT_ROUTINE(LineListToEdges, outline2d::LineListToEdges,
                         (lines, edges, shapeStarts, shapeClosed))
