// RequestClip and RequestOffset: both collect the service's result the same way (CollectResult).
#include "frame/polygon_requests.h"

#include "frame/bytes.h"

namespace outline2d {

namespace {

// What an execute service writes back: two host blocks and their element counts.
struct ReturnedPaths {
  // The null and zero defaults make a service that writes nothing back read as an empty result.
  void* points = nullptr;
  int32_t pointCount = 0;
  void* sizes = nullptr;
  int32_t pathCount = 0;
};

// Tests the byte count first, so an empty result passes even with a null block or a null target.
// It does not compare the size with the target's length; the caller must have done that.
void CopyReturnedBlock(const NativeArray& target, const void* block, int64_t bytes) {
  if (bytes <= 0) return;
  if (target.buffer == nullptr) Raise(kArgumentNullException, "destination");
  if (block == nullptr) Raise(kArgumentNullException, "source");
  CopyBytes(target.buffer, block, bytes);
}

// Creates the missing arrays at the returned sizes, copies the returned paths into them and
// hands the blocks back; a result array too short for them fails after the hand-back.
void CollectResult(NativeArray* points, NativeArray* pathSizes, const ReturnedPaths& returned,
                   int32_t label, HostSlot cleanupSlot) {
  const ResultCleanupService cleanup = ServiceAt<ResultCleanupService>(cleanupSlot);
  // Only a missing array is sized to the result. One supplied by the caller keeps its length, and
  // elements past the returned count keep their old values.
  if (pathSizes->buffer == nullptr) {
    *pathSizes = CreateArrayOf<int32_t>(returned.pathCount, label, kCleared);
  }
  if (points->buffer == nullptr) {
    *points = CreateArrayOf<Point2>(returned.pointCount, label, kCleared);
  }
  // Must come before the copies, which have no bounds check of their own. The blocks go back first
  // because nothing after Raise runs.
  if (points->length < returned.pointCount || pathSizes->length < returned.pathCount) {
    cleanup(returned.points, returned.sizes);
    Raise(kIndexOutOfRangeException, "");
  }
  // The product is taken in 64 bits: 300,000,000 points of 8 bytes make 2,400,000,000 bytes, more
  // than an int32_t holds.
  CopyReturnedBlock(
      *points, returned.points,
      static_cast<int64_t>(returned.pointCount) * static_cast<int64_t>(sizeof(Point2)));
  CopyReturnedBlock(
      *pathSizes, returned.sizes,
      static_cast<int64_t>(returned.pathCount) * static_cast<int64_t>(sizeof(int32_t)));
  cleanup(returned.points, returned.sizes);
}

}  // namespace

void RequestClip(ClipResult* result, const NativeArray& points, const NativeArray& pathSizes,
                 const NativeArray& pathParams, const ClipParams* params, int32_t label,
                 int32_t precision, uint8_t flag) {
  if (result->auxBlock.buffer == nullptr) {
    result->auxBlock = CreateArrayOf<ClipStatusBlock>(1, label, kCleared);
  }
  ReturnedPaths returned;
  // The service gets the address of a local copy, so the caller's record, which may be a shared
  // constant, stays as it is. params must not be null.
  ClipParams paramsCopy = *params;
  ClipStatusBlock block = {{0, 0}};
  ServiceAt<ClipExecuteService>(kSlotClipExecute)(
      &returned.points, &returned.pointCount, &returned.sizes, &returned.pathCount, points.buffer,
      points.length, pathSizes.buffer, pathParams.buffer, pathSizes.length, &paramsCopy,
      static_cast<float>(precision), flag, &block);
  // An auxBlock supplied by the caller must admit index 0 and pass the write check, or the request
  // fails here.
  CheckedWrite(result->auxBlock, 0, block);

  // The point count alone decides; a path count returned without points is ignored.
  if (returned.pointCount > 0) {
    CollectResult(&result->points, &result->pathSizes, returned, label, kSlotClipCleanup);
    return;
  }
  // Nothing came back: nothing to hand back either.
  if (result->points.buffer == nullptr) result->points = CreateArrayOf<Point2>(0, label, kCleared);
  if (result->pathSizes.buffer == nullptr) {
    result->pathSizes = CreateArrayOf<int32_t>(0, label, kCleared);
  }
}

// Unlike RequestClip, this collects and calls the cleanup service even when no points came back.
// The host is told only the length of pathSizes, so pathParams must cover that many paths.
void RequestOffset(OffsetResult* result, const NativeArray& points, const NativeArray& pathSizes,
                   const NativeArray& pathParams, int32_t label, double delta,
                   const OffsetSettings& settings, uint8_t flag) {
  ReturnedPaths returned;
  ServiceAt<OffsetExecuteService>(kSlotOffsetExecute)(
      &returned.points, &returned.pointCount, &returned.sizes, &returned.pathCount, points.buffer,
      points.length, pathSizes.buffer, pathParams.buffer, pathSizes.length, delta,
      settings.miterLimit, settings.arcTolerance, settings.joinType, settings.scale, flag);
  CollectResult(&result->points, &result->pathSizes, returned, label, kSlotOffsetCleanup);
}

}  // namespace outline2d
