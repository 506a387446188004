// Requests to the host's polygon clipper and offsetter: the paths go out flat, the results come
// back into arrays of the library's own, and the host's result blocks are handed back to it.
// The routines that clip or offset sit above the frame, so none of them includes another for
// this; the request records themselves are in abi/boundary.h.
#pragma once

#include "frame/arrays.h"

namespace outline2d {

// A result array is missing while its buffer is null; a request creates only missing arrays.
struct ClipResult {
  NativeArray points;     // Point2
  NativeArray pathSizes;  // int32
  NativeArray auxBlock;   // one ClipStatusBlock
};
struct OffsetResult {
  NativeArray points;
  NativeArray pathSizes;
};

// What the callers pass for every path and call: closed subject paths, merged into their union
// under the non-zero rule. The host gives the values their meaning; the names are the reference
// host's (docs/polygon-services.md).
inline constexpr PathParams kClipPathParams = {.clip = {.role = 0, .closed = 1}};
inline constexpr ClipParams kMergeClipParams = {.operation = 0,
                                                .subjectFillRule = 1,
                                                .clipFillRule = 0,
                                                .strictlySimple = 0,
                                                .reverseOrientation = 0};
inline constexpr int32_t kClipPrecision = 65536;

// The four values an offset request passes after the distance.
struct OffsetSettings {
  double miterLimit;    // a multiple of the distance
  double arcTolerance;  // of round joins and ends, in scaled units
  double joinType;      // 0 miter, 1 square, 2 round
  double scale;         // the factor coordinates are scaled by
};
inline constexpr OffsetSettings kShrinkOffsetSettings = {
    .miterLimit = 2.0, .arcTolerance = 0.25, .joinType = 0.0, .scale = 65536.0};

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
