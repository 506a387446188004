/*
 * Creates, disposes and copies the host-allocated arrays, raising a host exception with a fixed
 * message at the first check that fails. Creation pairs a memory block with a handle and records
 * both in the array together with its allocator label. Disposal reads that label and handle back
 * to decide whether there is anything to free and how, and a range copy checks both handles before
 * it looks at the indices. The code after a Raise relies on control not coming back, so the order
 * of the checks decides which error a caller sees.
 */
#include "frame/arrays.h"

#include "frame/bytes.h"

namespace outline2d {

// An index below the length gets the job message when the window is narrower than the whole array:
// with length 10 and window 3..3, index 5 takes it, while index 12 gives "Index 12 is out of range
// of '10' Length."
void ReportIndexOutOfRange(int32_t length, int32_t minIndex, int32_t maxIndex, int32_t index) {
  const int32_t lastIndex = static_cast<int32_t>(static_cast<uint32_t>(length) - 1u);
  if (index < length && (minIndex != 0 || maxIndex != lastIndex)) {
    Raise(kIndexOutOfRangeException,
          "ReadWriteBuffers are restricted to only read & write the element at the job index. "
          "You can use double buffering strategies to avoid race conditions due to reading & "
          "writing in parallel to the same elements from a job.");
  }
  // The longest text has 58 characters: 6 + 11 + 21 + 11 + 9, where 11 is a number such as
  // -2147483648.
  MessageText<59> text;
  AppendText(&text, "Index ");
  AppendInt(&text, index);
  AppendText(&text, " is out of range of '");
  AppendInt(&text, length);
  AppendText(&text, "' Length.");
  Raise(kIndexOutOfRangeException, text.Finish());
}

NativeArray CreateArray(int32_t length, int32_t elementSize, int32_t alignment, int32_t label,
                        ClearMode clear) {
  if (label <= kAllocatorNotOwned) {
    Raise(kArgumentException, "Allocator must be Temp, TempJob or Persistentallocator");
  }
  if (label >= kAllocatorFirstCustom) {
    Raise(kArgumentException,
          "Use CollectionHelper.CreateNativeArray in com.vantor.collections package for custom "
          "allocatorallocator");
  }
  if (length < 0) Raise(kArgumentOutOfRangeException, "lengthLength must be >= 0");

  // Widened before multiplying, since 2^27 elements of 16 bytes already exceed 32 bits.
  const int64_t bytes = static_cast<int64_t>(length) * elementSize;
  void* block = HostMallocTracked(bytes, alignment, label);
  const AtomicSafetyHandle handle =
      HostNewHandle(label == kAllocatorTemp ? kSlotGetTempHandle : kSlotCreateHandle);
  const bool patched = HostAreHandlesPatched();
  if ((label == kAllocatorTempJob || label == kAllocatorPersistent) && patched) {
    Raise(kInvalidOperationException, "Jobs can only create Temp memory");
  }
  // A null block is refused for every non-empty array, cleared or not: the first write through
  // it would otherwise crash the host.
  if (block == nullptr && length > 0) Raise(kArgumentNullException, "destination");
  // A null block gets this far only with length 0, so the fill then covers 0 bytes.
  if (clear == kCleared) FillBytes(block, 0, bytes);

  NativeArray array;
  array.buffer = block;
  array.length = length;
  array.minIndex = 0;
  // An empty array gets the window 0..-1, which admits no index.
  array.maxIndex = length - 1;
  array.zero0 = 0;
  array.handle = handle;
  array.allocatorId = label;
  array.zero1 = 0;
  return array;
}

// The handle is checked before the buffer, so a stale handle raises even when the buffer is null.
// An array with a default handle and a null buffer passes through unchanged.
void DisposeArray(NativeArray* array) {
  if (array->allocatorId != kAllocatorNotOwned && !HostIsDefaultValue(&array->handle) &&
      (*array->handle.node & kDisposedMask) != array->handle.version) {
    Raise(kObjectDisposedException,
          "The NativeArray has been disposed, it is not allowed to access it");
  }
  if (array->buffer == nullptr) return;
  if (array->allocatorId == kAllocatorNone) {
    Raise(kInvalidOperationException,
          "The NativeArray can not be Disposed because it was not allocated with a valid "
          "allocator.");
  }
  if (array->allocatorId >= kAllocatorFirstCustom) {
    Raise(kInvalidOperationException,
          "The NativeArray can not be Disposed because it was allocated with a custom allocator, "
          "use CollectionHelper.Dispose in com.vantor.collections package.");
  }
  // Nothing is freed for memory the array doesn't own; it only lets go of the pointer.
  if (array->allocatorId <= kAllocatorNotOwned) {
    array->buffer = nullptr;
    return;
  }
  HostHandleCall(kSlotCheckDeallocate, array->handle);
  // The release below then acts on the fresh handle, not on the temp handle the array carried
  // until now.
  if (HostIsTempHandle(array->handle)) {
    const AtomicSafetyHandle fresh = HostNewHandle(kSlotGetTempHandle);
    array->handle.node = fresh.node;
    array->handle.version = fresh.version;
  }
  HostHandleCall(kSlotReleaseHandle, array->handle);
  HostFreeTracked(array->buffer, array->allocatorId);
  // Only this struct is reset; a copy made earlier by value keeps the old pointer and label.
  array->allocatorId = kAllocatorNone;
  array->buffer = nullptr;
}

namespace {

bool IndexOutsideArray(int32_t index, int32_t length) {
  // Index 0 of an empty array is accepted, so an empty copy can name it; index 5 of length 5 is
  // refused even for a count of 0.
  return index < 0 || index > length || (index == length && length != 0);
}

}  // namespace

void CopyArrayRange(const NativeArray& source, int32_t sourceIndex, const NativeArray& destination,
                    int32_t destinationIndex, int32_t count, int32_t elementSize) {
  CheckReadAccess(source.handle);
  CheckWriteAccess(destination.handle);
  if (count < 0) {
    Raise(kArgumentOutOfRangeException, "lengthlength must be equal or greater than zero.");
  }
  if (IndexOutsideArray(sourceIndex, source.length)) {
    Raise(kArgumentOutOfRangeException,
          "srcIndexsrcIndex is outside the range of valid indexes for the source NativeArray.");
  }
  if (IndexOutsideArray(destinationIndex, destination.length)) {
    Raise(kArgumentOutOfRangeException,
          "dstIndexdstIndex is outside the range of valid indexes for the destination "
          "NativeArray.");
  }
  // The sums wrap as signed 32-bit values do; the wrap is what the overflow tests look for.
  const int32_t sourceEnd =
      static_cast<int32_t>(static_cast<uint32_t>(sourceIndex) + static_cast<uint32_t>(count));
  const int32_t destinationEnd =
      static_cast<int32_t>(static_cast<uint32_t>(destinationIndex) + static_cast<uint32_t>(count));
  if (sourceEnd > source.length) {
    Raise(kArgumentException,
          "length is greater than the number of elements from srcIndex to the end of the source "
          "NativeArray.length");
  }
  // Both operands are non-negative here, so an overflowing sum is always negative: 1 + 2147483647
  // wraps to -2147483648, slips past the length test above and is caught here.
  if (sourceEnd < 0) Raise(kArgumentException, "srcIndex + length causes an integer overflow");
  if (destinationEnd > destination.length) {
    Raise(kArgumentException,
          "length is greater than the number of elements from dstIndex to the end of the "
          "destination NativeArray.length");
  }
  if (destinationEnd < 0) Raise(kArgumentException, "dstIndex + length causes an integer overflow");

  const int64_t bytes = static_cast<int64_t>(count) * elementSize;
  // A count of 0 skips the null checks, so empty arrays without a block can be copied.
  if (bytes > 0) {
    const uintptr_t to =
        reinterpret_cast<uintptr_t>(destination.buffer) +
        static_cast<uintptr_t>(static_cast<int64_t>(destinationIndex) * elementSize);
    const uintptr_t from = reinterpret_cast<uintptr_t>(source.buffer) +
                           static_cast<uintptr_t>(static_cast<int64_t>(sourceIndex) * elementSize);
    if (to == 0) Raise(kArgumentNullException, "destination");
    if (from == 0) Raise(kArgumentNullException, "source");
    CopyBytes(reinterpret_cast<void*>(to), reinterpret_cast<const void*>(from), bytes);
  }
}

}  // namespace outline2d
