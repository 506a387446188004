// The host services the library binds by name: one row each, and the signature the host must
// give each of them. This list and the routine list in abi/routines.h are the one manifest of
// the boundary; the library's service table, its initialisers, the reference host's name lookup
// and the tests of start-up are all derived from them.
//
// A row is X(slot, full name, signature, use):
//   slot       the identifier of the service's slot in the library's table (kSlot<slot>) and of
//              the reference host's implementation (host::services::<slot>)
//   full name  what the resolver receives, NUL-terminated
//   signature  the function type the library calls it through
//   use        what a routine does that needs it (ServiceUse); a routine's initialiser
//              resolves every service whose use is among the routine's needs
//
// Rows are in slot order, which is also the order in which every initialiser resolves its names.
// A host sees that order, so rows are never reordered; a new service goes at the end.
#pragma once

#include "abi/boundary.h"

namespace outline2d {

struct FrameRecord;

// The start-up exports. kiln.initialize runs every routine's externals initialiser, then every
// statics initialiser; a host may instead call the externals initialiser of each routine it uses
// (the prefix followed by the routine's export name). Then kiln.setup_extra, once.
#define OUTLINE2D_INITIALIZE_EXPORT "kiln.initialize"
#define OUTLINE2D_SETUP_EXTRA_EXPORT "kiln.setup_extra"
#define OUTLINE2D_EXTERNALS_EXPORT_PREFIX "kiln.initialize.externals."
#define OUTLINE2D_STATICS_EXPORT_PREFIX "kiln.initialize.statics."

// What the library is handed at start-up: the name resolver (kiln.initialize and the externals
// initialisers) and the frame accessor (kiln.setup_extra), which returns the calling thread's
// frame-chain head slot.
using HostResolver = void* (*)(const char* name);
using FrameAccessor = FrameRecord** (*)();

// The signatures of the services. The handle services get the address of a 16-byte copy of a
// handle, except IsDefaultValue, which is given the handle inside the record.
using AbortService = void (*)(const char* typeName, const char* message);
using MallocTrackedService = void* (*)(int64_t size, int32_t alignment, int32_t label, int32_t zero,
                                       int64_t zero64);
using FreeTrackedService = void (*)(void* block, int32_t label);
using AreHandlesPatchedService = bool (*)();
using HandleService = void (*)(AtomicSafetyHandle* handle);
using SetNestedContainerService = void (*)(AtomicSafetyHandle* handle, bool nested);
using IsDefaultValueService = bool (*)(const AtomicSafetyHandle* handle);
using IsTempHandleService = uint8_t (*)(AtomicSafetyHandle* handle);
using ClipExecuteService = void (*)(void** resultPoints, int32_t* resultPointCount,
                                    void** resultSizes, int32_t* resultPathCount,
                                    const void* points, int32_t pointCount, const void* pathSizes,
                                    const void* pathParams, int32_t pathCount,
                                    const ClipParams* params, float precision, uint8_t flag,
                                    void* statusBlock);
using OffsetExecuteService = void (*)(void** resultPoints, int32_t* resultPointCount,
                                      void** resultSizes, int32_t* resultPathCount,
                                      const void* points, int32_t pointCount, const void* pathSizes,
                                      const void* pathParams, int32_t pathCount, double delta,
                                      double miterLimit, double arcTolerance, double joinType,
                                      double scale, uint8_t flag);
using ResultCleanupService = void (*)(void* resultPoints, void* resultSizes);

// What a routine does that needs host services; a routine's row in abi/routines.h lists its
// needs. Every routine can fail, so every initialiser resolves the abort (kAnyRoutine).
enum ServiceUse : uint32_t {
  kAnyRoutine = 1u << 0,
  kCreatesArrays = 1u << 1,
  kDisposesArrays = 1u << 2,
  kChecksWrites = 1u << 3,
  kChecksReads = 1u << 4,
  kClips = 1u << 5,
  kOffsets = 1u << 6,
};

#define OUTLINE2D_UNSAFE_UTILITY "Vantor.Collections.LowLevel.Unsafe.UnsafeUtility::"
#define OUTLINE2D_SAFETY_HANDLE "Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::"
#define OUTLINE2D_JOBS_UTILITY "Vantor.Jobs.LowLevel.Unsafe.JobsUtility::"
#define OUTLINE2D_CLIPPER "VantorEngine.V2D.Clipper2D::"
#define OUTLINE2D_CLIPPER_OFFSET "VantorEngine.V2D.ClipperOffset2D::"

// clang-format off
#define OUTLINE2D_HOST_SERVICES(X)                                                                 \
  X(Abort,              "kiln_abort",                                                              \
    AbortService,               kAnyRoutine)                                                       \
  X(MallocTracked,      OUTLINE2D_UNSAFE_UTILITY "MallocTracked",                                  \
    MallocTrackedService,       kCreatesArrays)                                                    \
  X(AreHandlesPatched,  OUTLINE2D_JOBS_UTILITY "get_AreHandlesPatched",                            \
    AreHandlesPatchedService,   kCreatesArrays)                                                    \
  X(CheckWrite,         OUTLINE2D_SAFETY_HANDLE "CheckWriteAndThrowNoEarlyOut_Injected",           \
    HandleService,              kChecksWrites)                                                     \
  X(CreateHandle,       OUTLINE2D_SAFETY_HANDLE "Create_Injected",                                 \
    HandleService,              kCreatesArrays)                                                    \
  X(GetTempHandle,      OUTLINE2D_SAFETY_HANDLE "GetTempMemoryHandle_Injected",                    \
    HandleService,              kCreatesArrays)                                                    \
  X(SetNestedContainer, OUTLINE2D_SAFETY_HANDLE "SetNestedContainer_Injected",                     \
    SetNestedContainerService,  kCreatesArrays)                                                    \
  X(IsDefaultValue,     OUTLINE2D_SAFETY_HANDLE "IsDefaultValue",                                  \
    IsDefaultValueService,      kDisposesArrays)                                                   \
  X(FreeTracked,        OUTLINE2D_UNSAFE_UTILITY "FreeTracked",                                    \
    FreeTrackedService,         kDisposesArrays)                                                   \
  X(CheckDeallocate,    OUTLINE2D_SAFETY_HANDLE "CheckDeallocateAndThrow_Injected",                \
    HandleService,              kDisposesArrays)                                                   \
  X(IsTempHandle,       OUTLINE2D_SAFETY_HANDLE "IsTempMemoryHandle_Injected",                     \
    IsTempHandleService,        kDisposesArrays)                                                   \
  X(ReleaseHandle,      OUTLINE2D_SAFETY_HANDLE "Release_Injected",                                \
    HandleService,              kDisposesArrays)                                                   \
  X(ClipCleanup,        OUTLINE2D_CLIPPER "Internal_Execute_Cleanup",                              \
    ResultCleanupService,       kClips)                                                            \
  X(OffsetExecute,      OUTLINE2D_CLIPPER_OFFSET "Internal_Execute",                               \
    OffsetExecuteService,       kOffsets)                                                          \
  X(OffsetCleanup,      OUTLINE2D_CLIPPER_OFFSET "Internal_Execute_Cleanup",                       \
    ResultCleanupService,       kOffsets)                                                          \
  X(ClipExecute,        OUTLINE2D_CLIPPER "Internal_Execute_Injected",                             \
    ClipExecuteService,         kClips)                                                            \
  X(CheckRead,          OUTLINE2D_SAFETY_HANDLE "CheckReadAndThrowNoEarlyOut_Injected",            \
    HandleService,              kChecksReads)
// clang-format on

// The services by slot, for hosts and tests: kService<slot>.
enum HostService : int32_t {
#define OUTLINE2D_HOST_SERVICE_ENUM(slot, name, signature, use) kService##slot,
  OUTLINE2D_HOST_SERVICES(OUTLINE2D_HOST_SERVICE_ENUM)
#undef OUTLINE2D_HOST_SERVICE_ENUM
      kHostServiceCount,
};

inline constexpr const char* kHostServiceNames[kHostServiceCount] = {
#define OUTLINE2D_HOST_SERVICE_NAME(slot, name, signature, use) name,
    OUTLINE2D_HOST_SERVICES(OUTLINE2D_HOST_SERVICE_NAME)
#undef OUTLINE2D_HOST_SERVICE_NAME
};

inline constexpr uint32_t kHostServiceUses[kHostServiceCount] = {
#define OUTLINE2D_HOST_SERVICE_USE(slot, name, signature, use) use,
    OUTLINE2D_HOST_SERVICES(OUTLINE2D_HOST_SERVICE_USE)
#undef OUTLINE2D_HOST_SERVICE_USE
};

// Whether the initialiser of a routine with these needs resolves `service`.
constexpr bool InitialiserResolves(uint32_t routineNeeds, int32_t service) {
  return (kHostServiceUses[service] & (routineNeeds | kAnyRoutine)) != 0;
}

}  // namespace outline2d
