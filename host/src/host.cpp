#include "outline2d/host.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <type_traits>
#include <unordered_map>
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
std::atomic<uint64_t> gNextCallId{2};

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

constinit thread_local ThreadState tls;
thread_local std::vector<std::string> tTrace;  // touched only while tracing

uint64_t CurrentOwner() {
  return tls.call != nullptr ? tls.call->id : kOutsideAnyCall;
}

// ---- allocation tracking ----------------------------------------------------------------

// Spreads block addresses (multiples of 16, often of larger powers of two) over all 64 bits.
uint64_t Spread(const void* address) {
  uint64_t x = reinterpret_cast<uintptr_t>(address);
  x ^= x >> 31;
  x *= 0x9e3779b97f4a7c15u;
  return x ^ (x >> 29);
}

struct BlockEntry {
  void* block = nullptr;  // nullptr marks an empty slot
  int64_t size = 0;
  uint64_t owner = 0;
  int32_t label = 0;
};

// Live blocks by address: open addressing with linear probing, at most half full. An erase shifts
// the entries after it back, so lookups never meet tombstones.
class BlockTable {
 public:
  size_t size() const { return count_; }

  void Insert(const BlockEntry& entry) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    size_t i = Home(entry.block);
    while (slots_[i].block != nullptr) i = Next(i);
    slots_[i] = entry;
    ++count_;
  }

  // The block's entry, removed; nullopt when the block is not live.
  std::optional<BlockEntry> Erase(const void* block) {
    if (count_ == 0) return std::nullopt;
    size_t i = Home(block);
    while (slots_[i].block != block) {
      if (slots_[i].block == nullptr) return std::nullopt;
      i = Next(i);
    }
    const BlockEntry erased = slots_[i];
    const size_t mask = slots_.size() - 1;
    size_t hole = i;
    for (size_t j = Next(i); slots_[j].block != nullptr; j = Next(j)) {
      // An entry may fill the hole when the hole lies between its home and where it is.
      if (((j - Home(slots_[j].block)) & mask) >= ((j - hole) & mask)) {
        slots_[hole] = slots_[j];
        hole = j;
      }
    }
    slots_[hole] = BlockEntry{};
    --count_;
    return erased;
  }

  template <typename Fn>
  void ForEach(Fn&& fn) const {
    for (const BlockEntry& entry : slots_) {
      if (entry.block != nullptr) fn(entry);
    }
  }

 private:
  size_t Home(const void* block) const { return Spread(block) >> shift_; }
  size_t Next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

  void Grow() {
    std::vector<BlockEntry> old(slots_.empty() ? 16 : 2 * slots_.size());
    old.swap(slots_);
    shift_ = 64 - std::countr_zero(slots_.size());
    count_ = 0;
    for (const BlockEntry& entry : old) {
      if (entry.block != nullptr) Insert(entry);
    }
  }

  std::vector<BlockEntry> slots_;  // a power of two in size
  size_t count_ = 0;
  int shift_ = 64;
};

// Blocks handed to the library. Each thread lists its blocks in a shard of its own, so that its
// locks are uncontended; a block disposed on another thread is looked for in the other shards.
class Tracker {
 public:
  // malloc aligns to max_align_t; larger alignments (powers of two) are asked for.
  static void* Allocate(int64_t size, int32_t alignment) {
    if (size < 0) return nullptr;
    const size_t bytes = size > 0 ? static_cast<size_t>(size) : 1;
    if (alignment <= static_cast<int32_t>(alignof(std::max_align_t))) return std::malloc(bytes);
    void* block = nullptr;
    const size_t align = std::max<size_t>(static_cast<size_t>(alignment), 16);
    return posix_memalign(&block, align, bytes) == 0 ? block : nullptr;
  }

  void Add(void* block, int64_t size, int32_t label, uint64_t owner) {
    Shard& shard = OwnShard();
    {
      std::lock_guard lock(shard.mutex);
      shard.blocks.Insert(BlockEntry{block, size, owner, label});
      shard.liveBytes += size;
      shard.allocations += 1;
    }
    // The peak needs the sum over all shards as it moves: one shared counter.
    const int64_t live = liveBytes_.fetch_add(size, std::memory_order_relaxed) + size;
    int64_t peak = peakBytes_.load(std::memory_order_relaxed);
    while (live > peak &&
           !peakBytes_.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
  }

  // Forgets a live block and frees it; false when the block is not live.
  bool Free(void* block) {
    if (block == nullptr) return false;
    Shard& own = OwnShard();
    std::optional<BlockEntry> entry = Erase(own, block);
    for (size_t i = 0; !entry && i < kShards; ++i) {
      if (&shards_[i] != &own) entry = Erase(shards_[i], block);
    }
    if (!entry) return false;
    liveBytes_.fetch_sub(entry->size, std::memory_order_relaxed);
    tls.liveBytes -= entry->size;
    std::free(block);
    return true;
  }

  // Frees what a call of this thread left (its blocks are in this thread's shard).
  void FreeBlocksOf(uint64_t owner) {
    std::vector<void*> blocks;
    {
      Shard& shard = OwnShard();
      std::lock_guard lock(shard.mutex);
      shard.blocks.ForEach([&](const BlockEntry& entry) {
        if (entry.owner == owner) blocks.push_back(entry.block);
      });
    }
    for (void* block : blocks) Free(block);
  }

  TrackerStats Stats() const {
    const auto locks = LockAll();
    TrackerStats stats;
    for (const Shard& shard : shards_) {
      stats.liveBlocks += static_cast<int64_t>(shard.blocks.size());
      stats.liveBytes += shard.liveBytes;
      stats.allocations += shard.allocations;
    }
    stats.peakBytes = peakBytes_.load(std::memory_order_relaxed);
    return stats;
  }

  std::string Report() const {
    const auto locks = LockAll();
    std::ostringstream blocks;
    int64_t liveBlocks = 0;
    int64_t liveBytes = 0;
    for (const Shard& shard : shards_) {
      liveBlocks += static_cast<int64_t>(shard.blocks.size());
      liveBytes += shard.liveBytes;
      shard.blocks.ForEach([&](const BlockEntry& entry) {
        blocks << "\n  " << entry.block << ": " << entry.size << " bytes, label " << entry.label;
      });
    }
    return std::to_string(liveBlocks) + " live block(s), " + std::to_string(liveBytes) +
           " byte(s)" + blocks.str();
  }

 private:
  static constexpr size_t kShards = 32;

  struct alignas(64) Shard {
    mutable std::mutex mutex;
    BlockTable blocks;
    int64_t liveBytes = 0;
    int64_t allocations = 0;
  };

  Shard& OwnShard() {
    if (tls.trackerShard < 0) {
      tls.trackerShard =
          static_cast<int32_t>(nextShard_.fetch_add(1, std::memory_order_relaxed) % kShards);
    }
    return shards_[static_cast<size_t>(tls.trackerShard)];
  }

  static std::optional<BlockEntry> Erase(Shard& shard, const void* block) {
    std::lock_guard lock(shard.mutex);
    std::optional<BlockEntry> entry = shard.blocks.Erase(block);
    if (entry) shard.liveBytes -= entry->size;
    return entry;
  }

  // Every shard's lock, taken in shard order (the only place that holds more than one).
  std::array<std::unique_lock<std::mutex>, kShards> LockAll() const {
    std::array<std::unique_lock<std::mutex>, kShards> locks;
    for (size_t i = 0; i < kShards; ++i) locks[i] = std::unique_lock(shards_[i].mutex);
    return locks;
  }

  std::array<Shard, kShards> shards_;
  std::atomic<size_t> nextShard_{0};
  std::atomic<int64_t> liveBytes_{0};
  std::atomic<int64_t> peakBytes_{0};
};

constinit Tracker gTracker;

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

// A version word and who holds it. Slots are never freed, so the node of a released handle
// stays readable (it reads as a later generation).
struct HandleSlot {
  uint32_t word = 8u;  // first, so that a handle's node is also its slot's address
  // kFreeHandle, kOutsideAnyCall or the id of the call that took it. One atomic word, so that a
  // reclaim reading another thread's slot never pairs an old owner with a new state.
  std::atomic<uint64_t> owner{kFreeHandle};
};
static_assert(std::is_standard_layout_v<HandleSlot> && offsetof(HandleSlot, word) == 0);

HandleSlot* SlotOf(uint32_t* word) {
  return reinterpret_cast<HandleSlot*>(word);
}
const HandleSlot* SlotOf(const uint32_t* word) {
  return reinterpret_cast<const HandleSlot*>(word);
}

class HandlePool {
 public:
  HandleSlot* Acquire(uint64_t owner) {
    HandleCache& cache = tls.handles;
    if (cache.count == 0) Refill(cache);
    HandleSlot* slot = cache.slots[--cache.count];
    slot->word &= kGenerationMask;
    slot->owner.store(owner, std::memory_order_relaxed);
    return slot;
  }

  // Moves the generation on, so that every copy of the old handle now reads as disposed.
  // `word` must be null or a node this pool handed out (the library reads it before it asks).
  bool Release(uint32_t* word) {
    if (word == nullptr) return false;
    HandleSlot* slot = SlotOf(word);
    if (slot->owner.exchange(kFreeHandle, std::memory_order_relaxed) == kFreeHandle) return false;
    slot->word = (slot->word & kGenerationMask) + 8u;
    HandleCache& cache = tls.handles;
    if (cache.count == HandleCache::kCapacity) Spill(cache, HandleCache::kBatch);
    cache.slots[cache.count++] = slot;
    return true;
  }

  // For nodes that come from outside the library, which may be anything.
  bool IsLive(const uint32_t* word) const {
    return Owns(word) && SlotOf(word)->owner.load(std::memory_order_relaxed) != kFreeHandle;
  }
  bool ReleaseIfOwned(uint32_t* word) { return Owns(word) && Release(word); }

  void ReleaseHandlesOf(uint64_t owner) {
    std::vector<uint32_t*> words;
    {
      std::lock_guard lock(mutex_);
      for (const auto& slab : slabs_) {
        for (size_t i = 0; i < kSlabSize; ++i) {
          if (slab[i].owner.load(std::memory_order_relaxed) == owner)
            words.push_back(&slab[i].word);
        }
      }
    }
    for (uint32_t* word : words) Release(word);
  }

  size_t LiveCount() const {
    std::lock_guard lock(mutex_);
    size_t live = 0;
    for (const auto& slab : slabs_) {
      for (size_t i = 0; i < kSlabSize; ++i) {
        if (slab[i].owner.load(std::memory_order_relaxed) != kFreeHandle) live += 1;
      }
    }
    return live;
  }

  void Spill(HandleCache& cache, int count) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < count && cache.count > 0; ++i) free_.push_back(cache.slots[--cache.count]);
  }

 private:
  static constexpr size_t kSlabSize = 256;

  void Refill(HandleCache& cache);

  bool Owns(const uint32_t* word) const {
    const auto address = reinterpret_cast<uintptr_t>(word);
    std::lock_guard lock(mutex_);
    for (const auto& slab : slabs_) {
      const auto first = reinterpret_cast<uintptr_t>(slab.get());
      if (address >= first && address < first + kSlabSize * sizeof(HandleSlot)) {
        return (address - first) % sizeof(HandleSlot) == 0;
      }
    }
    return false;
  }

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<HandleSlot[]>> slabs_;
  std::vector<HandleSlot*> free_;
};

constinit HandlePool gHandles;

// Gives a thread's cached handles back to the pool when the thread ends. It has a destructor, so
// it is kept out of ThreadState and touched once, when the thread first fills its cache.
struct HandleCacheReturn {
  void Arm() {}
  ~HandleCacheReturn() { gHandles.Spill(tls.handles, HandleCache::kCapacity); }
};
thread_local HandleCacheReturn tHandleCacheReturn;

void HandlePool::Refill(HandleCache& cache) {
  if (!tls.handleCacheReturnArmed) {
    tls.handleCacheReturnArmed = true;
    tHandleCacheReturn.Arm();
  }
  std::lock_guard lock(mutex_);
  if (free_.size() < HandleCache::kBatch) {
    auto& slab = slabs_.emplace_back(std::make_unique<HandleSlot[]>(kSlabSize));
    for (size_t i = 0; i < kSlabSize; ++i) free_.push_back(&slab[i]);
  }
  while (cache.count < HandleCache::kBatch) {
    cache.slots[cache.count++] = free_.back();
    free_.pop_back();
  }
}

AtomicSafetyHandle AcquireHandle(uint32_t extra) {
  HandleSlot* slot = gHandles.Acquire(CurrentOwner());
  return AtomicSafetyHandle{&slot->word, slot->word, extra};
}

void SetWordBit(const AtomicSafetyHandle& handle, uint32_t bit, bool on) {
  if (on) {
    *handle.node |= bit;
  } else {
    *handle.node &= ~bit;
  }
}

// ---- the services the library resolves by name -----------------------------------------

[[gnu::cold, gnu::noinline]] void RecordHostCall(std::string_view name,
                                                 std::initializer_list<long long> values) {
  std::ostringstream entry;
  entry << name;
  for (long long value : values) entry << ' ' << value;
  TraceHostCall(entry.str());
}

// Records a host call (its name and main arguments) while a trace runs. Every library call makes
// several host calls, so with no trace this is one test of a thread-local flag; the arguments are
// gathered only inside it.
template <typename... Values>
void Trace(std::string_view name, Values... values) {
  if (tls.tracing) [[unlikely]] {
    RecordHostCall(name, {static_cast<long long>(values)...});
  }
}

[[noreturn]] void KilnAbort(const char* typeName, const char* message) {
  CallContext* call = tls.call;
  if (call == nullptr) {
    std::fprintf(stderr, "outline2d host: abort outside a library call: %s: %s\n", typeName,
                 message);
    std::abort();
  }
  call->abortType = typeName;
  call->abortMessage = message;
  std::longjmp(call->jump, 1);
}

void* MallocTracked(int64_t size, int32_t alignment, int32_t label, int32_t, int64_t) {
  Trace("MallocTracked", size, alignment, label);
  if (alignment != 1 && alignment != 4 && alignment != 8) {
    // The allocator's contract: element alignments of 1, 4 or 8 bytes.
    std::fprintf(stderr, "outline2d host: MallocTracked refuses alignment %d (1, 4 or 8)\n",
                 alignment);
    return nullptr;
  }
  if (tls.allocationsBeforeFailure == 0) {
    tls.allocationsBeforeFailure = -1;
    return nullptr;
  }
  if (tls.allocationsBeforeFailure > 0) tls.allocationsBeforeFailure -= 1;
  void* block = Tracker::Allocate(size, alignment);
  if (block == nullptr) return nullptr;
  gTracker.Add(block, size, label, CurrentOwner());
  tls.liveBytes += size;
  if (tls.liveBytes > tls.peakBytes) tls.peakBytes = tls.liveBytes;
  return block;
}

void FreeTracked(void* block, int32_t label) {
  Trace("FreeTracked", label);
  if (!gTracker.Free(block)) {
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
  gHandles.Release(handle->node);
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
  if (tls.tracing) TraceHostCall(std::string("resolve ") + name);
  const auto& core = CoreServices();
  if (auto it = core.find(name); it != core.end()) return it->second;
  if (void* service = FindPolygonService(name)) return service;
  return UnknownServiceFor(name);
}

void ReclaimAfterAbort(CallContext& call) {
  // A failure between a polygon service's execute and its clean-up leaves the service's blocks.
  ReclaimPolygonBlocksOfThisThread();
  gTracker.FreeBlocksOf(call.id);
  gHandles.ReleaseHandlesOf(call.id);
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
  if (tls.tracing) tTrace.push_back(std::move(entry));
}

bool TraceActive() {
  return tls.tracing;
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

void Host::Invoke(CallRef call) {
  CallContext context;
  context.outer = tls.call;
  context.headAtEntry = tls.frameHead;
  context.id = gNextCallId.fetch_add(1, std::memory_order_relaxed);
  tls.call = &context;
  if (setjmp(context.jump) == 0) {
    call();
    tls.call = context.outer;
    return;
  }
  tls.call = context.outer;
  ReclaimAfterAbort(context);
  throw AbortError(context.abortType, context.abortMessage);
}

TrackerStats Host::Stats() const {
  return gTracker.Stats();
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
void RefuseNullBuffers(const char* routine,
                       std::initializer_list<std::pair<const char*, const NativeArray*>> arrays) {
  for (const auto& [name, record] : arrays) {
    if (record->buffer == nullptr && record->length != 0) {
      throw InvalidInput(std::string(routine) + ": " + name + " has no buffer but a length of " +
                         std::to_string(record->length));
    }
  }
}

int64_t Host::LiveHandles() {
  return static_cast<int64_t>(gHandles.LiveCount());
}

std::string Host::LeakReport() const {
  return gTracker.Report() + "\n" + std::to_string(gHandles.LiveCount()) + " live safety handle(s)";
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
  tTrace.clear();
  tls.tracing = true;
}

std::vector<std::string> Host::StopTrace() {
  tls.tracing = false;
  return std::exchange(tTrace, {});
}

void* Host::FrameHead() {
  return tls.frameHead;
}

void* Host::Resolve(const char* name) {
  return ResolveName(name);
}

AtomicSafetyHandle Host::NewHandle() {
  HandleSlot* slot = gHandles.Acquire(kOutsideAnyCall);
  return AtomicSafetyHandle{&slot->word, slot->word, 0};
}

void Host::ReleaseHandle(const AtomicSafetyHandle& handle) {
  gHandles.ReleaseIfOwned(handle.node);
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
  if (!gHandles.IsLive(array->handle.node) || IsStale(&array->handle)) {
    throw std::logic_error("outline2d host: disposing an array whose safety handle is gone");
  }
  gHandles.Release(array->handle.node);
  if (!gTracker.Free(array->buffer)) {
    throw std::logic_error("outline2d host: disposing an array whose block is not live");
  }
  *array = NativeArray{};
}

OutlineBounds MeasureBounds(HostArray<Vertex3>& vertices) {
  Host& host = Host::Instance();
  OutlineBounds bounds{};
  NativeArray* record = vertices.get();
  RefuseNullBuffers("MeasureBounds", {{"vertices", record}});
  host.Invoke([&] { host.exports().measureBounds(record, &bounds); });
  return bounds;
}

}  // namespace outline2d::host
