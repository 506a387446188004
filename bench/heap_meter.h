// The peak heap of one call, measured the same way for our library, its host and the peers:
// this program replaces the C library's malloc family (heap_meter.cpp), so every block that any
// code in the process takes from the heap while a HeapMeter is running is counted, whether it
// comes from malloc, calloc, realloc, the aligned allocators or operator new (which calls malloc).
#pragma once

#include <cstdint>

namespace outline2d::bench {

// Counts from zero while it lives. One at a time, on one thread: the benchmarks measure memory
// in a single call outside the timed loop.
class HeapMeter {
 public:
  HeapMeter();
  ~HeapMeter();
  HeapMeter(const HeapMeter&) = delete;
  HeapMeter& operator=(const HeapMeter&) = delete;

  // Highest sum of live block sizes (as malloc_usable_size reports them) since the start,
  // counting only blocks taken since the start; frees of older blocks lower the running sum.
  int64_t peakBytes() const;
  int64_t allocations() const;
};

}  // namespace outline2d::bench
