// What the host keeps per thread, and what one Host::Invoke needs to come back after an abort.
// The services, the tracker, the handle pool and the test switches all read and write it.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <string>
#include <type_traits>

#include "abi/host_services.h"

namespace outline2d::host {

// What one Host::Invoke needs to come back after an abort. The blocks and handles the call takes
// carry its id, so nothing is listed per call.
struct CallContext {
  std::jmp_buf jump;
  CallContext* outer = nullptr;
  FrameRecord* headAtEntry = nullptr;
  uint64_t id = 0;
  std::string abortType;
  std::string abortMessage;
};

// Owner ids of blocks and handles: a free handle, one taken outside any call, then call ids.
// Call ids are never reused, so a stale id cannot match a later call.
constexpr uint64_t kFreeHandle = 0;
constexpr uint64_t kOutsideAnyCall = 1;

struct HandleSlot;

// Free handles kept by one thread, so that most acquisitions and releases take no lock.
struct HandleCache {
  static constexpr int kCapacity = 64;
  static constexpr int kBatch = kCapacity / 2;  // moved to or from the pool at a time
  HandleSlot* slots[kCapacity] = {};
  int count = 0;
};

// Plain data with constant initialisation: an access is one thread-local load, with no
// initialisation check. Anything with a destructor lives apart (the trace, CallContext).
struct ThreadState {
  FrameRecord* frameHead = nullptr;
  CallContext* call = nullptr;
  bool tracing = false;
  bool handlesPatched = false;
  bool moveVersionOnAtNextDisposal = false;
  bool handleCacheReturnArmed = false;
  int32_t allocationsBeforeFailure = -1;
  int32_t trackerShard = -1;  // where this thread's blocks are listed; -1 until the first
  int64_t liveBytes = 0;
  int64_t peakBytes = 0;
  HandleCache handles;
};
static_assert(std::is_trivially_destructible_v<ThreadState>);

// Defined in host.cpp; declared constinit here too, so that an access from any file is one
// thread-local load with no initialisation check.
extern constinit thread_local ThreadState tls;

inline uint64_t CurrentOwner() {
  return tls.call != nullptr ? tls.call->id : kOutsideAnyCall;
}

}  // namespace outline2d::host
