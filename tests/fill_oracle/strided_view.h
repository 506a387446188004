// The slices of a pool that the oracle's sweep and fans work in. The library's tessellator keeps
// its pools as plain scratch and never slices them, so these views live here, beside the only
// code that uses them.
#pragma once

#include "frame/arrays.h"

namespace outline2d::oracle {

using outline2d::CheckedRead;
using outline2d::CheckedWrite;

// A view over part of an array of 4-byte elements (see SliceArray).
struct StridedView {
  void* buffer;
  int32_t stride;
  int32_t length;
  int32_t minIndex;
  int32_t maxIndex;
  AtomicSafetyHandle handle;
};

template <typename T>
inline T CheckedRead(const StridedView& view, int32_t index) {
  CheckIndex(view.length, view.minIndex, view.maxIndex, index);
  CheckReadAccess(view.handle);
  return *reinterpret_cast<const T*>(static_cast<const uint8_t*>(view.buffer) +
                                     static_cast<int64_t>(index) * view.stride);
}

template <typename T>
inline void CheckedWrite(const StridedView& view, int32_t index, const T& value) {
  CheckIndex(view.length, view.minIndex, view.maxIndex, index);
  CheckWriteAccess(view.handle);
  *reinterpret_cast<T*>(static_cast<uint8_t*>(view.buffer) +
                        static_cast<int64_t>(index) * view.stride) = value;
}

// A view with stride 4 over elements start..start+length-1 of an array of 4-byte elements.
StridedView SliceArray(const NativeArray& array, int32_t start, int32_t length);

}  // namespace outline2d::oracle
