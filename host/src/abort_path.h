// The abort path: how a failure inside the library, or a host check that refuses an access,
// comes back to the Host::Invoke that made the call, and what is reclaimed on the way.
#pragma once

#include "thread_state.h"

namespace outline2d::host {

// The host's abort (services::Abort, after the library's trampoline): keeps the two texts and
// jumps back to the innermost Host::Invoke of this thread. Outside any call it stops the
// process.
[[noreturn]] void KilnAbort(const char* typeName, const char* message);

// After an abort: frees every block and releases every handle the failed call took, and the
// polygon services' blocks this thread still holds.
void ReclaimAfterAbort(const CallContext& call);

// The frame accessor handed to kiln.setup_extra: this thread's frame-chain head slot.
FrameRecord** FrameAccessorService();

}  // namespace outline2d::host
