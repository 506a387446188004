// The table of host services: one slot per host function name, filled by name lookup when the
// library is initialised, plus the frame accessor and the host's own abort. Every host call of
// the library goes through the typed callers below, so the signatures live in one place.
#pragma once

#include "frame/host_abi.h"

namespace outline2d {

// Slots in the order in which the initialisers resolve them.
enum HostSlot : int32_t {
  kSlotAbort,
  kSlotMallocTracked,
  kSlotAreHandlesPatched,
  kSlotCheckWrite,
  kSlotCreateHandle,
  kSlotGetTempHandle,
  kSlotSetNestedContainer,
  kSlotIsDefaultValue,
  kSlotFreeTracked,
  kSlotCheckDeallocate,
  kSlotIsTempHandle,
  kSlotReleaseHandle,
  kSlotClipCleanup,
  kSlotOffsetExecute,
  kSlotOffsetCleanup,
  kSlotClipExecute,
  kSlotCheckRead,
  kNamedSlotCount,
  kSlotFrameAccessor = kNamedSlotCount,
  kSlotSavedAbort,
  kSlotCount,
};
static_assert(kSlotCount == 19, "seventeen names, the accessor and the saved abort");

struct HostServiceTable {
  void* slots[kSlotCount];
};

extern HostServiceTable gHostServices;

// Resolves the host names marked in `routineMask` (bit r for routine r of the initialiser order).
void ResolveHostNames(HostResolver resolver, uint32_t routineMask);

template <typename Fn>
inline Fn ServiceAt(HostSlot slot) {
  return reinterpret_cast<Fn>(gHostServices.slots[slot]);
}

[[noreturn]] inline void CallAbort(const char* typeName, const char* message) {
  ServiceAt<AbortService>(kSlotAbort)(typeName, message);
  __builtin_unreachable();
}

inline void* HostMallocTracked(int64_t size, int32_t alignment, int32_t label) {
  using Fn = void* (*)(int64_t, int32_t, int32_t, int32_t, int64_t);
  return ServiceAt<Fn>(kSlotMallocTracked)(size, alignment, label, 0, 0);
}
inline void HostFreeTracked(void* block, int32_t label) {
  ServiceAt<void (*)(void*, int32_t)>(kSlotFreeTracked)(block, label);
}
inline bool HostAreHandlesPatched() {
  return ServiceAt<bool (*)()>(kSlotAreHandlesPatched)();
}

// Handle services receive the address of a 16-byte copy, never the record's own handle (except
// IsDefaultValue, which is given the handle inside the record).
inline void HostHandleCall(HostSlot slot, AtomicSafetyHandle handle) {
  ServiceAt<void (*)(AtomicSafetyHandle*)>(slot)(&handle);
}
inline AtomicSafetyHandle HostNewHandle(HostSlot slot) {
  AtomicSafetyHandle handle = {nullptr, 0, 0};
  ServiceAt<void (*)(AtomicSafetyHandle*)>(slot)(&handle);
  return handle;
}
inline bool HostIsDefaultValue(const AtomicSafetyHandle* handle) {
  return ServiceAt<bool (*)(const AtomicSafetyHandle*)>(kSlotIsDefaultValue)(handle);
}
inline bool HostIsTempHandle(AtomicSafetyHandle handle) {
  return (ServiceAt<uint8_t (*)(AtomicSafetyHandle*)>(kSlotIsTempHandle)(&handle) & 1) != 0;
}

}  // namespace outline2d
