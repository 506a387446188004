/*
 * Cuts a window out of an array without copying: the view shares the array's buffer and handle, so
 * it is usable only while that array lives.
 */
#include "fill_oracle/strided_view.h"

namespace outline2d::oracle {

StridedView SliceArray(const NativeArray& array, int32_t start, int32_t length) {
  if (start < 0) Raise(kArgumentOutOfRangeException, "start");
  if (length < 0) Raise(kArgumentOutOfRangeException, "length");
  const int32_t end =
      static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(length));
  if (end > array.length) {
    MessageText<79> text;
    AppendText(&text, "Slice start + length (");
    AppendInt(&text, end);
    AppendText(&text, ") range must be <= array.Length (");
    AppendInt(&text, array.length);
    AppendText(&text, ")");
    Raise(kArgumentException, text.Finish());
  }
  StridedView view;
  // Widened before scaling, so the byte offset cannot overflow 32 bits; start 6 gives byte 24.
  view.buffer = static_cast<uint8_t*>(array.buffer) + static_cast<int64_t>(start) * 4;
  view.stride = 4;
  view.length = length;
  view.minIndex = 0;
  // Indices count from the slice's own start; length 0 gives -1, an empty range.
  view.maxIndex = length - 1;
  view.handle = array.handle;
  CheckWriteAccess(array.handle);
  return view;
}

}  // namespace outline2d::oracle
