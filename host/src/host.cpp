#include "outline2d/host.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "host_internal.h"
#include "polygon_services.h"

namespace outline2d::host {

AbortError::AbortError(std::string typeName, std::string message)
    : std::runtime_error(typeName + ": " + message),
      typeName_(std::move(typeName)),
      message_(std::move(message)) {}

const RoutineName kRoutineNames[10] = {
    {"ScanVertexSharing", "988a40d3aa93620eb189303886118f02"},
    {"LineListToEdges", "a6d65874e98f4719cd829230df3e2d32"},
    {"ShrinkOutlines", "c08293264b30953ea71a17b5583decd0"},
    {"FlipOutlineWinding", "579647f853f6ee5654b7a57f6a2705bb"},
    {"BuildQuadVertices", "c0f203d8da3a5c5a2ea74f891c3f77ec"},
    {"TriangleListToEdges", "3bfa5fda442fd5668eedd331d03bfb27"},
    {"MeasureBounds", "42aff6ac0d65367b7d84a9458dd461a7"},
    {"BuildQuadIndices", "2c35c78b2a3680810635a43f22779691"},
    {"FillInterior", "7f134032f58654d1a1e32b15afeb1ca9"},
    {"PairEdgeEndpoints", "843202c908bab7e5d293b945a4d70509"},
};

namespace {

// What one Host::Invoke needs to come back after an abort, and what the call allocated so far.
struct CallContext {
  std::jmp_buf jump;
  CallContext* outer = nullptr;
  FrameRecord* headAtEntry = nullptr;
  std::vector<void*> blocks;
  std::vector<uint32_t*> handleWords;
};

struct ThreadState {
  FrameRecord* frameHead = nullptr;
  CallContext* call = nullptr;
  bool handlesPatched = false;
  int32_t allocationsBeforeFailure = -1;
  bool moveVersionOnAtNextDisposal = false;
  std::vector<std::string>* trace = nullptr;
  int64_t liveBytes = 0;
  int64_t peakBytes = 0;
  std::string abortType;
  std::string abortMessage;
};

thread_local ThreadState tls;

// ---- allocation tracking ----------------------------------------------------------------

struct Block {
  int64_t size;
  int32_t label;
};

class Tracker {
 public:
  void* Allocate(int64_t size, int32_t alignment) {
    const size_t align = alignment > 16 ? static_cast<size_t>(alignment) : 16;
    void* block = nullptr;
    if (size < 0 || posix_memalign(&block, align, size > 0 ? static_cast<size_t>(size) : 1) != 0) {
      return nullptr;
    }
    return block;
  }

  void Add(void* block, int64_t size, int32_t label) {
    std::lock_guard lock(mutex_);
    blocks_[block] = Block{size, label};
    stats_.liveBlocks += 1;
    stats_.liveBytes += size;
    stats_.allocations += 1;
    if (stats_.liveBytes > stats_.peakBytes) stats_.peakBytes = stats_.liveBytes;
  }

  // Forgets a live block and frees it; false when the block is not live.
  bool Free(void* block) {
    int64_t size = 0;
    {
      std::lock_guard lock(mutex_);
      auto it = blocks_.find(block);
      if (it == blocks_.end()) return false;
      size = it->second.size;
      blocks_.erase(it);
      stats_.liveBlocks -= 1;
      stats_.liveBytes -= size;
    }
    tls.liveBytes -= size;
    std::free(block);
    return true;
  }

  bool IsLive(void* block) const {
    std::lock_guard lock(mutex_);
    return blocks_.count(block) != 0;
  }

  TrackerStats Stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
  }

  std::string Report() const {
    std::lock_guard lock(mutex_);
    std::ostringstream out;
    out << stats_.liveBlocks << " live block(s), " << stats_.liveBytes << " byte(s)";
    for (const auto& [address, block] : blocks_) {
      out << "\n  " << address << ": " << block.size << " bytes, label " << block.label;
    }
    return out.str();
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<void*, Block> blocks_;
  TrackerStats stats_;
};

Tracker& TheTracker() {
  static Tracker tracker;
  return tracker;
}

// ---- safety handles -----------------------------------------------------------------------
//
// Each handle points at a 32-bit version word. Bits 3 and up are the generation, bumped when the
// handle is released; bit 0 denies reads, bit 1 denies writes, bit 2 denies deallocation. The
// library compares the word, under its masks, with the version it holds and asks the host only
// when they differ.

constexpr uint32_t kDenyReadBit = 1u;
constexpr uint32_t kDenyWriteBit = 2u;
constexpr uint32_t kDenyDeallocateBit = 4u;
constexpr uint32_t kGenerationMask = ~7u;
constexpr uint32_t kTempHandleMark = 1u;  // in `extra`

class HandlePool {
 public:
  uint32_t* Acquire() {
    std::lock_guard lock(mutex_);
    uint32_t* word;
    if (free_.empty()) {
      word = &words_.emplace_back(8u);
    } else {
      word = free_.back();
      free_.pop_back();
    }
    *word &= kGenerationMask;
    live_.insert(word);
    return word;
  }

  // Moves the generation on, so that every copy of the old handle now reads as disposed.
  bool Release(uint32_t* word) {
    std::lock_guard lock(mutex_);
    if (live_.erase(word) == 0) return false;
    *word = (*word & kGenerationMask) + 8u;
    free_.push_back(word);
    return true;
  }

  bool IsLive(uint32_t* word) const {
    std::lock_guard lock(mutex_);
    return live_.count(word) != 0;
  }

  size_t LiveCount() const {
    std::lock_guard lock(mutex_);
    return live_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<uint32_t> words_;  // a deque never moves its elements
  std::vector<uint32_t*> free_;
  std::unordered_set<uint32_t*> live_;
};

HandlePool& TheHandles() {
  static HandlePool pool;
  return pool;
}

AtomicSafetyHandle AcquireHandle(uint32_t extra) {
  uint32_t* word = TheHandles().Acquire();
  if (tls.call != nullptr) tls.call->handleWords.push_back(word);
  return AtomicSafetyHandle{word, *word, extra};
}

void SetWordBit(const AtomicSafetyHandle& handle, uint32_t bit, bool on) {
  if (on) {
    *handle.node |= bit;
  } else {
    *handle.node &= ~bit;
  }
}

// ---- the services the library resolves by name -----------------------------------------

// Records a host call while a trace runs; costs one test otherwise, since every library call
// makes several host calls.
void Trace(std::string_view name, std::initializer_list<long long> values = {}) {
  if (!TraceActive()) return;
  std::ostringstream entry;
  entry << name;
  for (long long value : values) entry << ' ' << value;
  TraceHostCall(entry.str());
}

[[noreturn]] void KilnAbort(const char* typeName, const char* message) {
  if (tls.call == nullptr) {
    std::fprintf(stderr, "outline2d host: abort outside a library call: %s: %s\n", typeName,
                 message);
    std::abort();
  }
  tls.abortType = typeName;
  tls.abortMessage = message;
  std::longjmp(tls.call->jump, 1);
}

void* MallocTracked(int64_t size, int32_t alignment, int32_t label, int32_t, int64_t) {
  Trace("MallocTracked", {size, alignment, label});
  if (tls.allocationsBeforeFailure == 0) {
    tls.allocationsBeforeFailure = -1;
    return nullptr;
  }
  if (tls.allocationsBeforeFailure > 0) tls.allocationsBeforeFailure -= 1;
  Tracker& tracker = TheTracker();
  void* block = tracker.Allocate(size, alignment);
  if (block == nullptr) return nullptr;
  tracker.Add(block, size, label);
  tls.liveBytes += size;
  if (tls.liveBytes > tls.peakBytes) tls.peakBytes = tls.liveBytes;
  if (tls.call != nullptr) tls.call->blocks.push_back(block);
  return block;
}

void FreeTracked(void* block, int32_t label) {
  Trace("FreeTracked", {label});
  if (!TheTracker().Free(block)) {
    std::fprintf(stderr, "outline2d host: FreeTracked of a block that is not live (%p)\n", block);
    std::abort();
  }
}

bool AreHandlesPatched() {
  Trace("get_AreHandlesPatched");
  return tls.handlesPatched;
}

void CreateHandle(AtomicSafetyHandle* handle) {
  Trace("Create_Injected");
  *handle = AcquireHandle(0);
}

void GetTempMemoryHandle(AtomicSafetyHandle* handle) {
  Trace("GetTempMemoryHandle_Injected");
  *handle = AcquireHandle(kTempHandleMark);
}

bool IsDefaultValue(const AtomicSafetyHandle* handle) {
  Trace("IsDefaultValue");
  const bool isDefault = handle->node == nullptr && handle->version == 0 && handle->extra == 0;
  if (!isDefault && tls.moveVersionOnAtNextDisposal) {
    tls.moveVersionOnAtNextDisposal = false;
    *handle->node += 8u;
  }
  return isDefault;
}

uint8_t IsTempMemoryHandle(AtomicSafetyHandle* handle) {
  Trace("IsTempMemoryHandle_Injected");
  return (handle->extra & kTempHandleMark) != 0 ? 1 : 0;
}

bool IsStale(const AtomicSafetyHandle* handle) {
  return (*handle->node & kGenerationMask) != (handle->version & kGenerationMask);
}

// Called by the library only when its version test failed: the handle is stale (released), or
// one of the deny bits refuses this kind of access.
void CheckAccess(const AtomicSafetyHandle* handle, uint32_t denyBit, const char* refusal) {
  if (IsStale(handle)) {
    RaiseFromHost("System.ObjectDisposedException",
                  "The NativeArray has been deallocated, it is not allowed to access it");
  }
  if ((*handle->node & denyBit) != 0) RaiseFromHost("System.InvalidOperationException", refusal);
}

void CheckRead(AtomicSafetyHandle* handle) {
  Trace("CheckReadAndThrowNoEarlyOut_Injected");
  CheckAccess(handle, kDenyReadBit,
              "The host's safety system does not allow reading this NativeArray");
}

void CheckWrite(AtomicSafetyHandle* handle) {
  Trace("CheckWriteAndThrowNoEarlyOut_Injected");
  CheckAccess(handle, kDenyWriteBit,
              "The host's safety system does not allow writing this NativeArray");
}

void CheckDeallocate(AtomicSafetyHandle* handle) {
  Trace("CheckDeallocateAndThrow_Injected");
  CheckAccess(handle, kDenyDeallocateBit,
              "The host's safety system does not allow deallocating this NativeArray");
}

void ReleaseHandleService(AtomicSafetyHandle* handle) {
  Trace("Release_Injected");
  TheHandles().Release(handle->node);
}

void SetNestedContainer(AtomicSafetyHandle*, bool) {
  Trace("SetNestedContainer_Injected");
}

FrameRecord** FrameAccessorService() {
  return &tls.frameHead;
}

// ---- name resolution ------------------------------------------------------------------------

template <typename Fn>
void* AddressOf(Fn* function) {
  return reinterpret_cast<void*>(function);
}

const std::unordered_map<std::string_view, void*>& CoreServices() {
  static const std::unordered_map<std::string_view, void*> services = {
      {"kiln_abort", AddressOf(&KilnAbort)},
      {"Vantor.Collections.LowLevel.Unsafe.UnsafeUtility::MallocTracked",
       AddressOf(&MallocTracked)},
      {"Vantor.Collections.LowLevel.Unsafe.UnsafeUtility::FreeTracked", AddressOf(&FreeTracked)},
      {"Vantor.Jobs.LowLevel.Unsafe.JobsUtility::get_AreHandlesPatched",
       AddressOf(&AreHandlesPatched)},
      {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::Create_Injected",
       AddressOf(&CreateHandle)},
      {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::GetTempMemoryHandle_Injected",
       AddressOf(&GetTempMemoryHandle)},
      {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::IsDefaultValue",
       AddressOf(&IsDefaultValue)},
      {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::IsTempMemoryHandle_Injected",
       AddressOf(&IsTempMemoryHandle)},
      {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::CheckDeallocateAndThrow_Injected",
       AddressOf(&CheckDeallocate)},
      {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::Release_Injected",
       AddressOf(&ReleaseHandleService)},
      {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::"
       "CheckReadAndThrowNoEarlyOut_Injected",
       AddressOf(&CheckRead)},
      {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::"
       "CheckWriteAndThrowNoEarlyOut_Injected",
       AddressOf(&CheckWrite)},
      {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::SetNestedContainer_Injected",
       AddressOf(&SetNestedContainer)},
  };
  return services;
}

// A name the host does not provide resolves to a function that stops the process and names
// it: a call through it fails loudly at once instead of jumping through null later.
constexpr int kUnknownSlots = 32;
const char* gUnknownNames[kUnknownSlots];
int gUnknownCount = 0;
std::mutex gUnknownMutex;

template <int I>
void UnknownService() {
  std::fprintf(
      stderr,
      "outline2d host: the library called host service '%s', which this host does not provide\n",
      gUnknownNames[I]);
  std::abort();
}

template <int... I>
constexpr std::array<void (*)(), sizeof...(I)> MakeUnknownThunks(std::integer_sequence<int, I...>) {
  return {&UnknownService<I>...};
}
constexpr auto kUnknownThunks = MakeUnknownThunks(std::make_integer_sequence<int, kUnknownSlots>());

void* UnknownServiceFor(const char* name) {
  std::lock_guard lock(gUnknownMutex);
  for (int i = 0; i < gUnknownCount; ++i) {
    if (std::string_view(gUnknownNames[i]) == name) return AddressOf(kUnknownThunks[i]);
  }
  if (gUnknownCount == kUnknownSlots) {
    std::fprintf(stderr, "outline2d host: too many unknown host names (last: '%s')\n", name);
    std::abort();
  }
  gUnknownNames[gUnknownCount] = strdup(name);
  return AddressOf(kUnknownThunks[gUnknownCount++]);
}

void* ResolveName(const char* name) {
  if (TraceActive()) TraceHostCall(std::string("resolve ") + name);
  const auto& core = CoreServices();
  if (auto it = core.find(name); it != core.end()) return it->second;
  if (void* service = FindPolygonService(name)) return service;
  return UnknownServiceFor(name);
}

void ReclaimAfterAbort(CallContext& call) {
  // A failure between a polygon service's execute and its clean-up leaves the service's blocks.
  ReclaimPolygonBlocksOfThisThread();
  for (void* block : call.blocks) TheTracker().Free(block);
  for (uint32_t* word : call.handleWords) TheHandles().Release(word);
}

template <typename Fn>
Fn LookUp(void* library, const char* name, bool required) {
  void* symbol = dlsym(library, name);
  if (symbol == nullptr && required) {
    throw std::runtime_error(std::string("the library does not export '") + name + "'");
  }
  return reinterpret_cast<Fn>(symbol);
}

std::atomic<Host*> gInstance{nullptr};  // read by every call, from any thread
std::once_flag gLoadOnce;

}  // namespace

void TraceHostCall(std::string entry) {
  if (tls.trace != nullptr) tls.trace->push_back(std::move(entry));
}

bool TraceActive() {
  return tls.trace != nullptr;
}

void RaiseFromHost(const char* typeName, const char* message) {
  // The library's trampoline did not run: unlink the frames of the failed call here.
  if (tls.call != nullptr) tls.frameHead = tls.call->headAtEntry;
  KilnAbort(typeName, message);
}

Host::Host(const std::string& path) : path_(path) {
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    throw std::runtime_error("cannot load the library '" + path + "': " + dlerror());
  }
  exports_.initialize = LookUp<decltype(exports_.initialize)>(library_, "kiln.initialize", true);
  exports_.setupExtra = LookUp<decltype(exports_.setupExtra)>(library_, "kiln.setup_extra", true);
  void* routines[10];
  for (int i = 0; i < 10; ++i) routines[i] = dlsym(library_, kRoutineNames[i].exportName);
  exports_.scanVertexSharing = reinterpret_cast<decltype(exports_.scanVertexSharing)>(routines[0]);
  exports_.lineListToEdges = reinterpret_cast<decltype(exports_.lineListToEdges)>(routines[1]);
  exports_.shrinkOutlines = reinterpret_cast<decltype(exports_.shrinkOutlines)>(routines[2]);
  exports_.flipOutlineWinding =
      reinterpret_cast<decltype(exports_.flipOutlineWinding)>(routines[3]);
  exports_.buildQuadVertices = reinterpret_cast<decltype(exports_.buildQuadVertices)>(routines[4]);
  exports_.triangleListToEdges =
      reinterpret_cast<decltype(exports_.triangleListToEdges)>(routines[5]);
  exports_.measureBounds = reinterpret_cast<decltype(exports_.measureBounds)>(routines[6]);
  exports_.buildQuadIndices = reinterpret_cast<decltype(exports_.buildQuadIndices)>(routines[7]);
  exports_.fillInterior = reinterpret_cast<decltype(exports_.fillInterior)>(routines[8]);
  exports_.pairEdgeEndpoints = reinterpret_cast<decltype(exports_.pairEdgeEndpoints)>(routines[9]);

  // Names first, then the frame accessor: set-up takes over the abort slot that the
  // initialisers wrote.
  exports_.initialize(&Host::Resolve);
  exports_.setupExtra(&FrameAccessorService);
}

std::string Host::DefaultLibraryPath() {
  // An installed program finds the library in the library directory beside its own; a program
  // built in the source tree finds the one built there.
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    for (const char* relative : {OUTLINE2D_LIBDIR_FROM_BINDIR, "../lib"}) {
      const fs::path candidate =
          (executable.parent_path() / relative / "liboutline2d.so").lexically_normal();
      if (fs::is_regular_file(candidate, error)) return candidate.string();
    }
  }
  return OUTLINE2D_DEFAULT_LIBRARY;
}

Host& Host::Load(const std::string& path) {
  std::call_once(gLoadOnce,
                 [&] { gInstance.store(new Host(path.empty() ? DefaultLibraryPath() : path)); });
  return *gInstance.load();
}

Host& Host::Instance() {
  Host* host = gInstance.load();
  return host != nullptr ? *host : Load();
}

void Host::Invoke(const std::function<void()>& call) {
  CallContext context;
  context.outer = tls.call;
  context.headAtEntry = tls.frameHead;
  tls.call = &context;
  if (setjmp(context.jump) == 0) {
    call();
    tls.call = context.outer;
    return;
  }
  tls.call = context.outer;
  ReclaimAfterAbort(context);
  throw AbortError(tls.abortType, tls.abortMessage);
}

TrackerStats Host::Stats() const {
  return TheTracker().Stats();
}
int64_t Host::ThreadLiveBytes() {
  return tls.liveBytes;
}
int64_t Host::ThreadPeakBytes() {
  return tls.peakBytes;
}
void Host::ResetThreadPeak() {
  tls.peakBytes = tls.liveBytes;
}
std::string Host::LeakReport() const {
  return TheTracker().Report() + "\n" + std::to_string(TheHandles().LiveCount()) +
         " live safety handle(s)";
}

void Host::SetHandlesPatched(bool patched) {
  tls.handlesPatched = patched;
}
void Host::FailAllocationAfter(int32_t successes) {
  tls.allocationsBeforeFailure = successes;
}
void Host::MoveVersionOnAtNextDisposal() {
  tls.moveVersionOnAtNextDisposal = true;
}

void Host::StartTrace() {
  delete tls.trace;
  tls.trace = new std::vector<std::string>();
}

std::vector<std::string> Host::StopTrace() {
  std::vector<std::string> entries;
  if (tls.trace != nullptr) entries = std::move(*tls.trace);
  delete tls.trace;
  tls.trace = nullptr;
  return entries;
}

void* Host::FrameHead() {
  return tls.frameHead;
}

void* Host::Resolve(const char* name) {
  return ResolveName(name);
}

AtomicSafetyHandle Host::NewHandle() {
  uint32_t* word = TheHandles().Acquire();
  return AtomicSafetyHandle{word, *word, 0};
}

void Host::ReleaseHandle(const AtomicSafetyHandle& handle) {
  TheHandles().Release(handle.node);
}
void Host::DenyRead(const AtomicSafetyHandle& handle, bool deny) {
  SetWordBit(handle, kDenyReadBit, deny);
}
void Host::DenyWrite(const AtomicSafetyHandle& handle, bool deny) {
  SetWordBit(handle, kDenyWriteBit, deny);
}
void Host::DenyDeallocate(const AtomicSafetyHandle& handle, bool deny) {
  SetWordBit(handle, kDenyDeallocateBit, deny);
}
void Host::MarkDisposed(const AtomicSafetyHandle& handle) {
  *handle.node += 8u;
}

void Host::DisposeResult(NativeArray* array) {
  if (array->buffer == nullptr) return;
  if (array->handle.node == nullptr || !TheHandles().IsLive(array->handle.node) ||
      IsStale(&array->handle)) {
    throw std::logic_error("outline2d host: disposing an array whose safety handle is gone");
  }
  TheHandles().Release(array->handle.node);
  if (!TheTracker().Free(array->buffer)) {
    throw std::logic_error("outline2d host: disposing an array whose block is not live");
  }
  *array = NativeArray{};
}

OutlineBounds MeasureBounds(HostArray<Vertex3>& vertices) {
  Host& host = Host::Instance();
  OutlineBounds bounds{};
  NativeArray* record = vertices.get();
  host.Invoke([&] { host.exports().measureBounds(record, &bounds); });
  return bounds;
}

}  // namespace outline2d::host
