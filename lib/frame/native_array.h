// The host array record and the safety handle it carries. Both cross the library boundary, so
// their layout is fixed to the byte.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace outline2d {

// Allocator labels as the host understands them.
enum AllocatorLabel : int32_t {
  kAllocatorNone = 0,
  kAllocatorNotOwned = 1,
  kAllocatorTemp = 2,
  kAllocatorTempJob = 3,
  kAllocatorPersistent = 4,
  kAllocatorFirstCustom = 64,
};

struct AtomicSafetyHandle {
  uint32_t* node;  // the host's version word
  uint32_t version;
  uint32_t extra;
};

struct NativeArray {
  void* buffer;
  int32_t length;
  int32_t minIndex;
  int32_t maxIndex;
  int32_t zero0;
  AtomicSafetyHandle handle;
  int32_t allocatorId;
  int32_t zero1;
};

static_assert(sizeof(AtomicSafetyHandle) == 16, "handle is 16 bytes");
static_assert(sizeof(NativeArray) == 48, "NativeArray is 48 bytes");
static_assert(alignof(NativeArray) == 8, "NativeArray is 8-byte aligned");
static_assert(offsetof(NativeArray, buffer) == 0);
static_assert(offsetof(NativeArray, length) == 8);
static_assert(offsetof(NativeArray, minIndex) == 12);
static_assert(offsetof(NativeArray, maxIndex) == 16);
static_assert(offsetof(NativeArray, zero0) == 20);
static_assert(offsetof(NativeArray, handle) == 24);
static_assert(offsetof(NativeArray, handle) + offsetof(AtomicSafetyHandle, version) == 32);
static_assert(offsetof(NativeArray, handle) + offsetof(AtomicSafetyHandle, extra) == 36);
static_assert(offsetof(NativeArray, allocatorId) == 40);
static_assert(offsetof(NativeArray, zero1) == 44);

// A view over part of an array of 4-byte elements (see SliceArray).
struct StridedView {
  void* buffer;
  int32_t stride;
  int32_t length;
  int32_t minIndex;
  int32_t maxIndex;
  AtomicSafetyHandle handle;
};

// Records shared by several routines.
struct Vertex3 {
  float x, y, z;
};
struct Point2 {
  float x, y;
};
struct OutlineEdge {
  int32_t start;
  int32_t end;
};
static_assert(sizeof(Vertex3) == 12 && sizeof(Point2) == 8 && sizeof(OutlineEdge) == 8);

}  // namespace outline2d
