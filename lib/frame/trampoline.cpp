// The abort trampoline: what a failure of the library calls once kiln.setup_extra has put it in
// front of the host's abort. It unlinks the innermost frame record, then hands the failure to
// the host's abort unchanged; that abort does not return.
#include "frame/entry.h"

#if defined(_WIN64)

// On Windows the trampoline and the routines' entry thunk are assembly (frame_win64.S), since
// they save and reload the caller's vector registers; these are the parts of them that need
// the service table. Compiled functions preserve xmm6-xmm15 by convention, so calling them from
// there leaves those registers as the assembly set them.
extern "C" outline2d::FrameRecord** Outline2dFrameHeadSlot() {
  return outline2d::FrameHeadSlot();
}
extern "C" void* Outline2dSavedAbort() {
  return outline2d::gHostServices.slots[outline2d::kSlotSavedAbort];
}
extern "C" void Outline2dLinkFrame(outline2d::FrameRecord* record) {
  outline2d::EnterFrame(record);
}
extern "C" void Outline2dUnlinkFrame() {
  outline2d::LeaveFrame();
}

#else

extern "C" void AbortTrampoline(const char* typeName, const char* message) {
  using namespace outline2d;
  FrameRecord** head = FrameHeadSlot();
  FrameRecord* innermost = *head;
  // There are no preserved vector registers to reload on this platform (see FrameRecord).
  if (innermost != nullptr) *head = innermost->link;
  ServiceAt<AbortService>(kSlotSavedAbort)(typeName, message);
  __builtin_unreachable();
}

#endif
