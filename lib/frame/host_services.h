// The table of host services: one slot per host service of abi/host_services.h, filled by name
// when the library is initialised, plus the frame accessor and the host's own abort. Every host
// call of the library goes through the typed callers below, whose signatures are the manifest's.
#pragma once

#include "abi/host_services.h"

namespace outline2d {

// The named slots in manifest order, which is the order in which the initialisers resolve them.
enum HostSlot : int32_t {
#define OUTLINE2D_HOST_SLOT(slot, name, signature, use) kSlot##slot = kService##slot,
  OUTLINE2D_HOST_SERVICES(OUTLINE2D_HOST_SLOT)
#undef OUTLINE2D_HOST_SLOT
      kNamedSlotCount = kHostServiceCount,
  kSlotFrameAccessor = kNamedSlotCount,
  kSlotSavedAbort,
  kSlotCount,
};
static_assert(kSlotCount == kNamedSlotCount + 2, "the names, the accessor and the saved abort");

struct HostServiceTable {
  void* slots[kSlotCount];
};

extern HostServiceTable gHostServices;

// Resolves, in slot order, every service that an initialiser for a routine with these needs
// resolves (InitialiserResolves).
void ResolveHostServices(HostResolver resolver, uint32_t routineNeeds);

template <typename Fn>
inline Fn ServiceAt(HostSlot slot) {
  return reinterpret_cast<Fn>(gHostServices.slots[slot]);
}

[[noreturn]] inline void CallAbort(const char* typeName, const char* message) {
  ServiceAt<AbortService>(kSlotAbort)(typeName, message);
  __builtin_unreachable();
}

inline void* HostMallocTracked(int64_t size, int32_t alignment, int32_t label) {
  return ServiceAt<MallocTrackedService>(kSlotMallocTracked)(size, alignment, label, 0, 0);
}
inline void HostFreeTracked(void* block, int32_t label) {
  ServiceAt<FreeTrackedService>(kSlotFreeTracked)(block, label);
}
inline bool HostAreHandlesPatched() {
  return ServiceAt<AreHandlesPatchedService>(kSlotAreHandlesPatched)();
}

// Handle services receive the address of a 16-byte copy, never the record's own handle (except
// IsDefaultValue, which is given the handle inside the record).
inline void HostHandleCall(HostSlot slot, AtomicSafetyHandle handle) {
  ServiceAt<HandleService>(slot)(&handle);
}
inline AtomicSafetyHandle HostNewHandle(HostSlot slot) {
  AtomicSafetyHandle handle = {nullptr, 0, 0};
  ServiceAt<HandleService>(slot)(&handle);
  return handle;
}
inline bool HostIsDefaultValue(const AtomicSafetyHandle* handle) {
  return ServiceAt<IsDefaultValueService>(kSlotIsDefaultValue)(handle);
}
inline bool HostIsTempHandle(AtomicSafetyHandle handle) {
  return (ServiceAt<IsTempHandleService>(kSlotIsTempHandle)(&handle) & 1) != 0;
}

}  // namespace outline2d
