#include "block_tracker.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "outline2d/host.h"
#include "services.h"
#include "static_mutex.h"
#include "thread_state.h"
#include "trace.h"

namespace outline2d::host {

namespace {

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
    const size_t align = std::max<size_t>(static_cast<size_t>(alignment), 16);
#ifdef _WIN32
    // The C runtime's free cannot take an aligned block, so every block is an aligned one and
    // ReleaseBlock frees it as such.
    return _aligned_malloc(bytes, align);
#else
    if (alignment <= static_cast<int32_t>(alignof(std::max_align_t))) return std::malloc(bytes);
    void* block = nullptr;
    return posix_memalign(&block, align, bytes) == 0 ? block : nullptr;
#endif
  }

  static void ReleaseBlock(void* block) {
#ifdef _WIN32
    _aligned_free(block);
#else
    std::free(block);
#endif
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
    ReleaseBlock(block);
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
    mutable StaticMutex mutex;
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
  std::array<std::unique_lock<StaticMutex>, kShards> LockAll() const {
    std::array<std::unique_lock<StaticMutex>, kShards> locks;
    for (size_t i = 0; i < kShards; ++i) locks[i] = std::unique_lock(shards_[i].mutex);
    return locks;
  }

  std::array<Shard, kShards> shards_;
  std::atomic<size_t> nextShard_{0};
  std::atomic<int64_t> liveBytes_{0};
  std::atomic<int64_t> peakBytes_{0};
};

constinit Tracker gTracker;

}  // namespace

void* services::MallocTracked(int64_t size, int32_t alignment, int32_t label, int32_t, int64_t) {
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

void services::FreeTracked(void* block, int32_t label) {
  Trace("FreeTracked", label);
  if (!gTracker.Free(block)) {
    std::fprintf(stderr, "outline2d host: FreeTracked of a block that is not live (%p)\n", block);
    std::abort();
  }
}

bool FreeTrackedBlock(void* block) {
  return gTracker.Free(block);
}

void FreeBlocksOfCall(uint64_t owner) {
  gTracker.FreeBlocksOf(owner);
}

std::string TrackerReport() {
  return gTracker.Report();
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

}  // namespace outline2d::host
