// Switches that make the reference host misbehave on purpose, so that tests can drive the
// library down its failure paths: a job context, a failed allocation, an access the safety
// system refuses, an array disposed behind the library's back. Every switch is per thread. Host
// derives from TestSwitches, so each is also Host::<name>.
#pragma once

#include <cstdint>

#include "abi/boundary.h"

namespace outline2d::host {

class TestSwitches {
 public:
  // What get_AreHandlesPatched answers on this thread (true: inside a job).
  static void SetHandlesPatched(bool patched);
  // The allocation after the next `successes` ones returns null, once; -1: never fail.
  static void FailAllocationAfter(int32_t successes);
  // The next disposal the library attempts on this thread finds its array already disposed
  // (the host moves the handle's version on while the library asks IsDefaultValue).
  static void MoveVersionOnAtNextDisposal();

  // Make the next read / write / deallocation check of arrays with this handle fail, or mark
  // the handle's memory as disposed.
  static void DenyRead(const AtomicSafetyHandle& handle, bool deny = true);
  static void DenyWrite(const AtomicSafetyHandle& handle, bool deny = true);
  static void DenyDeallocate(const AtomicSafetyHandle& handle, bool deny = true);
  static void MarkDisposed(const AtomicSafetyHandle& handle);
};

}  // namespace outline2d::host
