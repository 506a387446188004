// What crosses the boundary besides arrays: the signatures of the host services and of the
// functions handed over at start-up, and the records passed to the polygon services.
#pragma once

#include "frame/native_array.h"

namespace outline2d {

// Only pointers to the record appear in this header, so the incomplete type is enough. The
// accessor yields a pointer to a pointer, which lets the caller replace the record pointer as well
// as read it.
struct FrameRecord;

using HostResolver = void* (*)(const char* name);
using FrameAccessor = FrameRecord** (*)();
using AbortService = void (*)(const char* typeName, const char* message);

// The services take pathParams as const void*, so the compiler cannot catch a wrong element type
// here.
struct PathParams {
  int32_t param0;
  int32_t param1;
};
struct ClipParams {
  int32_t param0;
  int32_t param1;
  int32_t param2;
  int32_t param3;
  int32_t param4;
};
// Two and five 4-byte fields give 8 and 20 bytes without padding. An added or widened field stops
// the build, but swapping two fields of the same type would pass unnoticed.
static_assert(sizeof(PathParams) == 8 && sizeof(ClipParams) == 20);

using ClipExecuteService = void (*)(void** resultPoints, int32_t* resultPointCount,
                                    void** resultSizes, int32_t* resultPathCount,
                                    const void* points, int32_t pointCount, const void* pathSizes,
                                    const void* pathParams, int32_t pathCount,
                                    const ClipParams* params, float precision, uint8_t flag,
                                    void* block16);
using OffsetExecuteService = void (*)(void** resultPoints, int32_t* resultPointCount,
                                      void** resultSizes, int32_t* resultPathCount,
                                      const void* points, int32_t pointCount, const void* pathSizes,
                                      const void* pathParams, int32_t pathCount, double delta,
                                      double value0, double value1, double value2, double value3,
                                      uint8_t flag);
using ResultCleanupService = void (*)(void* resultPoints, void* resultSizes);

}  // namespace outline2d
