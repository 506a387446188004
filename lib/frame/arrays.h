// The one implementation of host-array safety: creation, disposal, checked element access and
// range copies. Every routine goes through these.
#pragma once

#include "abi/boundary.h"
#include "frame/failure.h"

namespace outline2d {

inline constexpr uint32_t kReadMask = 0xFFFFFFF9u;
inline constexpr uint32_t kWriteMask = 0xFFFFFFFAu;
inline constexpr uint32_t kDisposedMask = 0xFFFFFFF8u;

// Composes and raises the index failure for an array with the given range; never returns.
[[noreturn]] void ReportIndexOutOfRange(int32_t length, int32_t minIndex, int32_t maxIndex,
                                        int32_t index);

inline void CheckIndex(int32_t length, int32_t minIndex, int32_t maxIndex, int32_t index) {
  if (index < minIndex || index > maxIndex)
    ReportIndexOutOfRange(length, minIndex, maxIndex, index);
}

// Step 2 of a checked access: the version test, and the host's check when it fails.
inline void CheckReadAccess(const AtomicSafetyHandle& handle) {
  if ((*handle.node & kReadMask) != handle.version) HostHandleCall(kSlotCheckRead, handle);
}
inline void CheckWriteAccess(const AtomicSafetyHandle& handle) {
  if ((*handle.node & kWriteMask) != handle.version) HostHandleCall(kSlotCheckWrite, handle);
}

// Whether accesses at indices first..first + count - 1 would all pass both checks now (`mask` is
// kReadMask or kWriteMask). Only a host call can change that, so a loop that makes none may run
// unchecked when this holds; otherwise it runs checked and fails where it would.
inline bool HandlePasses(const AtomicSafetyHandle& handle, uint32_t mask) {
  return (*handle.node & mask) == handle.version;
}
inline bool AccessesPass(const NativeArray& array, int32_t first, int32_t count, uint32_t mask) {
  if (count <= 0) return true;
  const int64_t last = static_cast<int64_t>(first) + count - 1;
  return first >= array.minIndex && last <= array.maxIndex && HandlePasses(array.handle, mask);
}

// Unchecked element access, for loops whose checks were made once up front.
template <typename T>
inline T* ElementsOf(const NativeArray& array) {
  return static_cast<T*>(array.buffer);
}

template <typename T>
inline T CheckedRead(const NativeArray& array, int32_t index) {
  CheckIndex(array.length, array.minIndex, array.maxIndex, index);
  CheckReadAccess(array.handle);
  return static_cast<const T*>(array.buffer)[index];
}

template <typename T>
inline void CheckedWrite(const NativeArray& array, int32_t index, const T& value) {
  CheckIndex(array.length, array.minIndex, array.maxIndex, index);
  CheckWriteAccess(array.handle);
  static_cast<T*>(array.buffer)[index] = value;
}

enum ClearMode : bool { kUncleared = false, kCleared = true };

// An element count as an array length, or -1 (refused at creation as a negative length) when it
// does not fit a signed 32-bit length. Where the plain 32-bit arithmetic would wrap to a negative
// value this gives the same refusal; where it would wrap round to a positive one, it still
// refuses instead of creating an array of the wrong size.
inline int32_t ArrayLength(int64_t count) {
  return count > 0x7FFFFFFF || count < 0 ? -1 : static_cast<int32_t>(count);
}

NativeArray CreateArray(int32_t length, int32_t elementSize, int32_t alignment, int32_t label,
                        ClearMode clear);

// The alignment to ask the host for elements of type T: its allocator admits 1, 4 and 8 bytes,
// so a 2-byte alignment asks 4 (which holds it).
template <typename T>
inline constexpr int32_t kHostAlignmentOf = alignof(T) == 1   ? 1
                                            : alignof(T) <= 4 ? 4
                                                              : 8;
static_assert(kHostAlignmentOf<uint16_t> == 4 && kHostAlignmentOf<double> == 8);

template <typename T>
inline NativeArray CreateArrayOf(int32_t length, int32_t label, ClearMode clear) {
  static_assert(alignof(T) <= 8, "the host's allocator aligns to 8 bytes at most");
  return CreateArray(length, static_cast<int32_t>(sizeof(T)), kHostAlignmentOf<T>, label, clear);
}

void DisposeArray(NativeArray* array);

// Disposes only an array that exists (a missing array has a null buffer).
inline void DisposeIfPresent(NativeArray* array) {
  if (array->buffer != nullptr) DisposeArray(array);
}

void CopyArrayRange(const NativeArray& source, int32_t sourceIndex, const NativeArray& destination,
                    int32_t destinationIndex, int32_t count, int32_t elementSize);

template <typename T>
inline void CopyArrayRangeOf(const NativeArray& source, int32_t sourceIndex,
                             const NativeArray& destination, int32_t destinationIndex,
                             int32_t count) {
  static_assert(sizeof(T) == 4 || sizeof(T) == 8, "range copies exist for 4 and 8-byte elements");
  CopyArrayRange(source, sourceIndex, destination, destinationIndex, count, sizeof(T));
}

}  // namespace outline2d
