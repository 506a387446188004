// Requests to the host's polygon clipper and offsetter: the paths go out flat, the results come
// back into arrays of the library's own, and the host's result blocks are handed back to it.
#pragma once

#include "frame/arrays.h"

namespace outline2d {

// A result array is missing while its buffer is null; a request creates only missing arrays.
struct ClipResult {
  NativeArray points;     // Point2
  NativeArray pathSizes;  // int32
  NativeArray auxBlock;   // one ClipAuxBlock
};
struct OffsetResult {
  NativeArray points;
  NativeArray pathSizes;
};

// The clipper's 16-byte block; nothing in the library reads it.
struct ClipAuxBlock {
  uint64_t words[2];
};
static_assert(sizeof(ClipAuxBlock) == 16);

// What the callers pass for every path and call (the host gives the values their meaning).
inline constexpr PathParams kClipPathParams = {0, 1};
inline constexpr ClipParams kMergeClipParams = {0, 1, 0, 0, 0};
inline constexpr int32_t kClipPrecision = 65536;

struct OffsetSettings {
  double value0, value1, value2, value3;
};
inline constexpr OffsetSettings kShrinkOffsetSettings = {2.0, 0.25, 0.0, 65536.0};

void RequestClip(ClipResult* result, const NativeArray& points, const NativeArray& pathSizes,
                 const NativeArray& pathParams, const ClipParams* params, int32_t label,
                 int32_t precision, uint8_t flag);

void RequestOffset(OffsetResult* result, const NativeArray& points, const NativeArray& pathSizes,
                   const NativeArray& pathParams, int32_t label, double delta,
                   const OffsetSettings& settings, uint8_t flag);

// A returned path of `size` points starting at point `start` must lie within the `pointCount`
// points returned; a host that breaks this fails as a too-short result does.
inline void CheckReturnedPathFits(int32_t start, int32_t size, int32_t pointCount) {
  if (size < 0 || size > pointCount - start) Raise(kIndexOutOfRangeException, "");
}

}  // namespace outline2d
