// A minimal host table for unit tests that link the library's sources directly: recorded host
// calls, plain allocation, one version word per handle, and an abort that jumps back to the
// test with the failure texts.
#pragma once

#include <csetjmp>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/entry.h"
#include "frame/host_services.h"

extern "C" void KilnSetupExtra(outline2d::FrameAccessor);

namespace fake_host {

using outline2d::AtomicSafetyHandle;
using outline2d::FrameRecord;

// 16-byte aligned blocks; Windows' C runtime has no aligned_alloc, and its aligned blocks need
// a free of their own.
inline void* AlignedAlloc(size_t bytes) {
#ifdef _WIN32
  return _aligned_malloc(bytes, 16);
#else
  return std::aligned_alloc(16, bytes);
#endif
}
inline void AlignedFree(void* raw) {
#ifdef _WIN32
  _aligned_free(raw);
#else
  std::free(raw);
#endif
}

struct Failure {
  std::string typeName;
  std::string message;
};

struct State {
  std::vector<std::string> calls;
  std::deque<uint32_t> words;
  bool patched = false;
  bool nullAllocations = false;
  bool blocksOffSixteen =
      false;  // blocks 8 bytes past a 16-byte boundary, as an 8-byte allocator may
  int liveBlocks = 0;
  std::set<void*> blocks;  // what a failed creation leaves behind is freed at the next Reset
  std::map<void*, void*> allocated;  // block given out -> what aligned_alloc returned
  FrameRecord* head = nullptr;
  std::jmp_buf* jump = nullptr;
  Failure failure;

  // What a failed call left behind is the test's to free, not a leak.
  ~State() {
    for (void* block : blocks) AlignedFree(allocated[block]);
  }
};

inline State& S() {
  static State state;
  return state;
}

inline void Abort(const char* typeName, const char* message) {
  S().failure = {typeName, message};
  S().calls.push_back("abort");
  std::longjmp(*S().jump, 1);
}
inline void* Malloc(int64_t size, int32_t alignment, int32_t label, int32_t, int64_t) {
  S().calls.push_back("MallocTracked " + std::to_string(size) + " " + std::to_string(alignment) +
                      " " + std::to_string(label));
  if (S().nullAllocations) return nullptr;
  S().liveBlocks += 1;
  void* raw = AlignedAlloc((size > 0 ? ((size + 15) / 16) * 16 : 16) + 16);
  void* block = static_cast<char*>(raw) + (S().blocksOffSixteen ? 8 : 0);
  S().blocks.insert(block);
  S().allocated[block] = raw;
  return block;
}
inline void Free(void* block, int32_t label) {
  S().calls.push_back("FreeTracked " + std::to_string(label));
  S().liveBlocks -= 1;
  S().blocks.erase(block);
  AlignedFree(S().allocated[block]);
  S().allocated.erase(block);
}
inline bool Patched() {
  S().calls.push_back("get_AreHandlesPatched");
  return S().patched;
}
inline void NewHandle(AtomicSafetyHandle* handle, const char* name, uint32_t extra) {
  S().calls.push_back(name);
  uint32_t* word = &S().words.emplace_back(16u);
  *handle = {word, *word, extra};
}
inline void Create(AtomicSafetyHandle* h) {
  NewHandle(h, "Create_Injected", 0);
}
inline void Temp(AtomicSafetyHandle* h) {
  NewHandle(h, "GetTempMemoryHandle_Injected", 1);
}
inline bool IsDefault(const AtomicSafetyHandle* h) {
  S().calls.push_back("IsDefaultValue");
  return h->node == nullptr && h->version == 0 && h->extra == 0;
}
inline uint8_t IsTemp(AtomicSafetyHandle* h) {
  S().calls.push_back("IsTempMemoryHandle_Injected");
  return h->extra & 1;
}
inline void Record(const char* name) {
  S().calls.push_back(name);
}
inline void CheckDeallocate(AtomicSafetyHandle*) {
  Record("CheckDeallocateAndThrow_Injected");
}
inline void Release(AtomicSafetyHandle*) {
  Record("Release_Injected");
}
inline void CheckRead(AtomicSafetyHandle*) {
  Record("CheckReadAndThrowNoEarlyOut_Injected");
}
inline void CheckWrite(AtomicSafetyHandle*) {
  Record("CheckWriteAndThrowNoEarlyOut_Injected");
}
inline FrameRecord** Head() {
  return &S().head;
}

// The fake's function for a host name of the manifest; null for the polygon services and the
// nested-container flag, which the frame's procedures never call.
inline void* Resolve(const char* name) {
  using namespace outline2d;
  int32_t service = 0;
  while (service < kHostServiceCount && std::string(kHostServiceNames[service]) != name) {
    service += 1;
  }
  switch (service) {
    case kServiceAbort:
      return reinterpret_cast<void*>(static_cast<AbortService>(&Abort));
    case kServiceMallocTracked:
      return reinterpret_cast<void*>(static_cast<MallocTrackedService>(&Malloc));
    case kServiceFreeTracked:
      return reinterpret_cast<void*>(static_cast<FreeTrackedService>(&Free));
    case kServiceAreHandlesPatched:
      return reinterpret_cast<void*>(static_cast<AreHandlesPatchedService>(&Patched));
    case kServiceCreateHandle:
      return reinterpret_cast<void*>(static_cast<HandleService>(&Create));
    case kServiceGetTempHandle:
      return reinterpret_cast<void*>(static_cast<HandleService>(&Temp));
    case kServiceIsDefaultValue:
      return reinterpret_cast<void*>(static_cast<IsDefaultValueService>(&IsDefault));
    case kServiceIsTempHandle:
      return reinterpret_cast<void*>(static_cast<IsTempHandleService>(&IsTemp));
    case kServiceCheckDeallocate:
      return reinterpret_cast<void*>(static_cast<HandleService>(&CheckDeallocate));
    case kServiceReleaseHandle:
      return reinterpret_cast<void*>(static_cast<HandleService>(&Release));
    case kServiceCheckRead:
      return reinterpret_cast<void*>(static_cast<HandleService>(&CheckRead));
    case kServiceCheckWrite:
      return reinterpret_cast<void*>(static_cast<HandleService>(&CheckWrite));
    default:
      return nullptr;
  }
}

// Every need any routine has: the frame's procedures are tested as every routine uses them.
inline constexpr uint32_t kEveryNeed = outline2d::kCreatesArrays | outline2d::kDisposesArrays |
                                       outline2d::kChecksWrites | outline2d::kChecksReads;

// Binds the frame to this fake host once per program and clears the recorded state.
inline void Reset() {
  static bool bound = false;
  if (!bound) {
    outline2d::ResolveHostServices(&Resolve, kEveryNeed);
    KilnSetupExtra(&Head);
    bound = true;
  }
  State& s = S();
  for (void* block : s.blocks) AlignedFree(s.allocated[block]);
  s.blocks.clear();
  s.allocated.clear();
  s.liveBlocks = 0;
  s.calls.clear();
  s.patched = false;
  s.nullAllocations = false;
  s.blocksOffSixteen = false;
  s.failure = {};
}

// Runs `body` inside a frame record, as a routine's entry would; returns the failure it raised,
// or an empty type name when it returned.
template <typename Body>
Failure RunInFrame(Body&& body) {
  std::jmp_buf jump;
  S().jump = &jump;
  S().failure = {};
  if (setjmp(jump) == 0) {
    FrameRecord record;
    outline2d::EnterFrame(&record);
    body();
    outline2d::LeaveFrame();
  }
  S().jump = nullptr;
  return S().failure;
}

}  // namespace fake_host
