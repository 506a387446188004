/*
 * Sets up conditions for tests: the switches for handle patching, allocation failure and the next
 * disposal change only the calling thread's state, while the others act through the handle they
 * are given.
 */
#include "outline2d/test_switches.h"

#include "handle_pool.h"
#include "thread_state.h"

namespace outline2d::host {

void TestSwitches::SetHandlesPatched(bool patched) {
  tls.handlesPatched = patched;
}

void TestSwitches::FailAllocationAfter(int32_t successes) {
  tls.allocationsBeforeFailure = successes;
}

void TestSwitches::MoveVersionOnAtNextDisposal() {
  tls.moveVersionOnAtNextDisposal = true;
}

void TestSwitches::DenyRead(const AtomicSafetyHandle& handle, bool deny) {
  SetWordBit(handle, kDenyReadBit, deny);
}

void TestSwitches::DenyWrite(const AtomicSafetyHandle& handle, bool deny) {
  SetWordBit(handle, kDenyWriteBit, deny);
}

void TestSwitches::DenyDeallocate(const AtomicSafetyHandle& handle, bool deny) {
  SetWordBit(handle, kDenyDeallocateBit, deny);
}

// Adding 8 moves the version on but keeps the word's low three bits, so 16 becomes 24; the
// handle's own version stays behind.
void TestSwitches::MarkDisposed(const AtomicSafetyHandle& handle) {
  *handle.node += 8u;
}

}  // namespace outline2d::host
