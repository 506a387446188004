// The polygon services where this host is built without a clipping library
// (OUTLINE2D_POLYGON_SERVICES off, as in the Windows cross build, for which no build of the
// library is at hand): each execute reports a failure with an empty result, as the real services
// do for a request they cannot serve, so a routine that clips or offsets fails the way it fails
// when the service does; the clean-ups have nothing to free. Chosen at configure time instead of
// polygon_services.cpp (host/CMakeLists.txt).
#include <cstdint>
#include <cstring>
#include <vector>

#include "outline2d/contract.h"
#include "polygon_services.h"
#include "services.h"

namespace outline2d::host {

namespace {

void ClearResult(void** resultPoints, int32_t* resultPointCount, void** resultSizes,
                 int32_t* resultPathCount) {
  *resultPoints = nullptr;
  *resultPointCount = 0;
  *resultSizes = nullptr;
  *resultPathCount = 0;
}

}  // namespace

void services::ClipExecute(void** resultPoints, int32_t* resultPointCount, void** resultSizes,
                           int32_t* resultPathCount, const void*, int32_t, const void*, const void*,
                           int32_t, const ClipParams*, float, uint8_t, void* statusBlock) {
  ClearResult(resultPoints, resultPointCount, resultSizes, resultPathCount);
  // The 16-byte block: status 2 (failed), no path, no point, zero.
  const uint32_t words[4] = {2, 0, 0, 0};
  if (statusBlock != nullptr) std::memcpy(statusBlock, words, sizeof(words));
}

void services::ClipCleanup(void*, void*) {}

void services::OffsetExecute(void** resultPoints, int32_t* resultPointCount, void** resultSizes,
                             int32_t* resultPathCount, const void*, int32_t, const void*,
                             const void*, int32_t, double, double, double, double, double,
                             uint8_t) {
  ClearResult(resultPoints, resultPointCount, resultSizes, resultPathCount);
}

void services::OffsetCleanup(void*, void*) {}

PolygonBlockCounts CountPolygonBlocks() {
  return {};
}

std::vector<PolygonRequest> TakePolygonRequests() {
  return {};
}

void ReclaimPolygonBlocksOfThisThread() {}

}  // namespace outline2d::host
