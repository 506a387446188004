/*
 * Counts heap use by standing in for the C library's allocation functions. Each replacement
 * forwards to a glibc entry point and reports the block to NoteTaken or NoteReleased, which update
 * shared atomic counters while gCounting is set. A HeapMeter zeroes those counters and switches
 * counting on for its lifetime, so two at once would disturb each other.
 */
#include "heap_meter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

// glibc's own allocator entry points, which the replacements below forward to.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace outline2d::bench {
namespace {

// Atomic because allocations may come from several threads at once.
std::atomic<bool> gCounting{false};
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};
std::atomic<int64_t> gAllocations{0};

void NoteTaken(void* block) {
  if (block == nullptr || !gCounting.load(std::memory_order_relaxed)) return;
  const auto size = static_cast<int64_t>(malloc_usable_size(block));
  // fetch_add returns the old value, so the size is added again to get the sum this block
  // produced: 100 live plus a block of 24 gives 124.
  const int64_t live = gLive.fetch_add(size, std::memory_order_relaxed) + size;
  int64_t peak = gPeak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends once this thread has stored its value or
  // another has stored one at least as high.
  while (live > peak && !gPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  gAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Must run before the block is freed, because its size is read from the block itself. The running
// sum can fall below zero when blocks older than the meter are released.
void NoteReleased(void* block) {
  if (block == nullptr || !gCounting.load(std::memory_order_relaxed)) return;
  gLive.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
}

}  // namespace

HeapMeter::HeapMeter() {
  // The counters are cleared before counting starts, so no block is counted and then wiped.
  gLive = 0;
  gPeak = 0;
  gAllocations = 0;
  gCounting = true;
}

HeapMeter::~HeapMeter() {
  gCounting = false;
}

int64_t HeapMeter::peakBytes() const {
  return gPeak.load();
}

int64_t HeapMeter::allocations() const {
  return gAllocations.load();
}

}  // namespace outline2d::bench

using outline2d::bench::NoteReleased;
using outline2d::bench::NoteTaken;

// The replacements. The program's definitions take precedence over the C library's for every
// shared library loaded into it (GLU, CGAL's GMP, libstdc++, the reference host).
extern "C" {

void* malloc(size_t size) noexcept {
  void* block = __libc_malloc(size);
  NoteTaken(block);
  return block;
}

void* calloc(size_t count, size_t size) noexcept {
  void* block = __libc_calloc(count, size);
  NoteTaken(block);
  return block;
}

// Counted as a release followed by a take: growing a block from 100 to 300 usable bytes raises the
// sum by 200. The release comes first because the old block may no longer exist after the call.
void* realloc(void* block, size_t size) noexcept {
  NoteReleased(block);
  void* moved = __libc_realloc(block, size);
  // A failed realloc keeps the old block.
  NoteTaken(moved != nullptr || size == 0 ? moved : block);
  return moved;
}

void free(void* block) noexcept {
  NoteReleased(block);
  __libc_free(block);
}

void* memalign(size_t alignment, size_t size) noexcept {
  void* block = __libc_memalign(alignment, size);
  NoteTaken(block);
  return block;
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
  return memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
  // An alignment of 24 is a multiple of 8 but not a power of two (24 & 23 is 16), so it is
  // refused. Errors are returned, not put in errno.
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *result = block;
  return 0;
}

void* valloc(size_t size) noexcept {
  return memalign(4096, size);
}

void* pvalloc(size_t size) noexcept {
  // Rounds up to whole pages: 5000 becomes 8192, and 4096 stays as it is.
  return memalign(4096, (size + 4095) & ~static_cast<size_t>(4095));
}

}  // extern "C"
