// The host service table, its resolution by name, and kiln.setup_extra, which puts the abort
// trampoline (trampoline.cpp) in front of the host's abort.
// The frame knows the services, not the routines: which services a routine needs is its row in
// abi/routines.h, and its initialiser (lib/startup/) passes those needs here.
#include "frame/host_services.h"

#include "frame/entry.h"

namespace outline2d {

HostServiceTable gHostServices;

void ResolveHostServices(HostResolver resolver, uint32_t routineNeeds) {
  for (int32_t slot = 0; slot < kNamedSlotCount; ++slot) {
    if (InitialiserResolves(routineNeeds, slot)) {
      gHostServices.slots[slot] = resolver(kHostServiceNames[slot]);
    }
  }
}

}  // namespace outline2d

// Must run once, after the externals. Before them there is no host abort to save, and a second run
// would save the trampoline as the host's abort, making it call itself.
extern "C" void KilnSetupExtra(outline2d::FrameAccessor accessor) {
  using namespace outline2d;
  gHostServices.slots[kSlotFrameAccessor] = reinterpret_cast<void*>(accessor);
  // Read before the next line overwrites the slot; otherwise the host's abort would be lost.
  void* hostAbort = gHostServices.slots[kSlotAbort];
  // CallAbort goes through this slot, so from here on each Raise passes through the trampoline
  // without its callers changing.
  gHostServices.slots[kSlotAbort] = reinterpret_cast<void*>(&AbortTrampoline);
  gHostServices.slots[kSlotSavedAbort] = hostAbort;
}

OUTLINE2D_EXPORT_AS(void KilnSetupExtraExport(outline2d::FrameAccessor),
                    OUTLINE2D_SETUP_EXTRA_EXPORT, KilnSetupExtra)
