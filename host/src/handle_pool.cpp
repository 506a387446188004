#include "handle_pool.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "host_internal.h"
#include "outline2d/host.h"
#include "services.h"
#include "static_mutex.h"
#include "thread_state.h"
#include "trace.h"

namespace outline2d::host {

// A version word and who holds it. Slots are never freed, so the node of a released handle
// stays readable (it reads as a later generation).
struct HandleSlot {
  uint32_t word = 8u;  // first, so that a handle's node is also its slot's address
  // kFreeHandle, kOutsideAnyCall or the id of the call that took it. One atomic word, so that a
  // reclaim reading another thread's slot never pairs an old owner with a new state.
  std::atomic<uint64_t> owner{kFreeHandle};
};
static_assert(std::is_standard_layout_v<HandleSlot> && offsetof(HandleSlot, word) == 0);

namespace {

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

  mutable StaticMutex mutex_;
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

}  // namespace

bool ReleaseHandleNode(uint32_t* node) {
  return gHandles.Release(node);
}

bool IsLiveHandle(const uint32_t* node) {
  return gHandles.IsLive(node);
}

bool ReleaseHandleNodeIfOwned(uint32_t* node) {
  return gHandles.ReleaseIfOwned(node);
}

void ReleaseHandlesOfCall(uint64_t owner) {
  gHandles.ReleaseHandlesOf(owner);
}

size_t LiveHandleCount() {
  return gHandles.LiveCount();
}

bool IsStale(const AtomicSafetyHandle* handle) {
  return (*handle->node & kGenerationMask) != (handle->version & kGenerationMask);
}

void SetWordBit(const AtomicSafetyHandle& handle, uint32_t bit, bool on) {
  if (on) {
    *handle.node |= bit;
  } else {
    *handle.node &= ~bit;
  }
}

namespace {

// Called by the library only when its version test failed: the handle is stale (released), or
// one of the deny bits refuses this kind of access.
void CheckAccess(const AtomicSafetyHandle* handle, uint32_t denyBit, const char* refusal) {
  if (IsStale(handle)) {
    RaiseFromHost("System.ObjectDisposedException",
                  "The NativeArray has been deallocated, it is not allowed to access it");
  }
  if ((*handle->node & denyBit) != 0) RaiseFromHost("System.InvalidOperationException", refusal);
}

}  // namespace

// ---- the services the library resolves by name: the job test and the handle services ------

bool services::AreHandlesPatched() {
  Trace("get_AreHandlesPatched");
  return tls.handlesPatched;
}

void services::CreateHandle(AtomicSafetyHandle* handle) {
  Trace("Create_Injected");
  *handle = AcquireHandle(0);
}

void services::GetTempHandle(AtomicSafetyHandle* handle) {
  Trace("GetTempMemoryHandle_Injected");
  *handle = AcquireHandle(kTempHandleMark);
}

bool services::IsDefaultValue(const AtomicSafetyHandle* handle) {
  Trace("IsDefaultValue");
  const bool isDefault = handle->node == nullptr && handle->version == 0 && handle->extra == 0;
  if (!isDefault && tls.moveVersionOnAtNextDisposal) {
    tls.moveVersionOnAtNextDisposal = false;
    *handle->node += 8u;
  }
  return isDefault;
}

uint8_t services::IsTempHandle(AtomicSafetyHandle* handle) {
  Trace("IsTempMemoryHandle_Injected");
  return (handle->extra & kTempHandleMark) != 0 ? 1 : 0;
}

void services::CheckRead(AtomicSafetyHandle* handle) {
  Trace("CheckReadAndThrowNoEarlyOut_Injected");
  CheckAccess(handle, kDenyReadBit,
              "The host's safety system does not allow reading this NativeArray");
}

void services::CheckWrite(AtomicSafetyHandle* handle) {
  Trace("CheckWriteAndThrowNoEarlyOut_Injected");
  CheckAccess(handle, kDenyWriteBit,
              "The host's safety system does not allow writing this NativeArray");
}

void services::CheckDeallocate(AtomicSafetyHandle* handle) {
  Trace("CheckDeallocateAndThrow_Injected");
  CheckAccess(handle, kDenyDeallocateBit,
              "The host's safety system does not allow deallocating this NativeArray");
}

void services::ReleaseHandle(AtomicSafetyHandle* handle) {
  Trace("Release_Injected");
  gHandles.Release(handle->node);
}

void services::SetNestedContainer(AtomicSafetyHandle*, bool) {
  Trace("SetNestedContainer_Injected");
}

AtomicSafetyHandle Host::NewHandle() {
  HandleSlot* slot = gHandles.Acquire(kOutsideAnyCall);
  return AtomicSafetyHandle{&slot->word, slot->word, 0};
}

void Host::ReleaseHandle(const AtomicSafetyHandle& handle) {
  gHandles.ReleaseIfOwned(handle.node);
}

int64_t Host::LiveHandles() {
  return static_cast<int64_t>(gHandles.LiveCount());
}

}  // namespace outline2d::host
