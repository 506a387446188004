// The sorts of the tessellator. Wherever the order is a strict weak one, a stable merge sort
// gives exactly what an insertion sort gives; the insertion sort stays for the few places where
// the comparison may be inconsistent under rounding.
#pragma once

#include <stdint.h>

#include "frame/bytes.h"

namespace outline2d {

// Sorts by insertion while that stays cheap: nearly sorted items (the edge keys of ring after
// ring) are done in one pass. Gives up once the moves pass `budget`, leaving a sorted prefix and
// the rest in their first order, which any stable sort takes to the same result.
template <typename T, typename Before>
bool SortedByInsertion(T* items, int32_t count, Before before, int64_t budget) {
  for (int32_t i = 1; i < count; ++i) {
    const T item = items[i];
    int32_t j = i - 1;
    for (; j >= 0 && before(item, items[j]); --j) items[j + 1] = items[j];
    items[j + 1] = item;
    budget -= i - 1 - j;
    if (budget < 0) return false;
  }
  return true;
}

// Merges the sorted from[start..mid) and from[mid..end) into to[start..end), the left side's
// item first of two equal ones. The side to take is chosen without a branch: which side it is
// cannot be predicted.
template <typename T, typename Before>
void MergeSorted(const T* from, T* to, int64_t start, int64_t mid, int64_t end, Before before) {
  int64_t i = start, j = mid, k = start;
  while (i < mid && j < end) {
    const bool right = before(from[j], from[i]);
    to[k++] = *(right ? from + j : from + i);
    j += right;
    i += !right;
  }
  while (i < mid) to[k++] = from[i++];
  while (j < end) to[k++] = from[j++];
}

// Stable sort of items[0..count) by `before` (strict), with room for count items in `temp`:
// short runs sorted by insertion, then merged bottom-up.
template <typename T, typename Before>
void StableSort(T* items, T* temp, int32_t count, Before before) {
  constexpr int64_t kRun = 16;
  for (int64_t start = 0; start < count; start += kRun) {
    const int64_t end = start + kRun < count ? start + kRun : count;
    for (int64_t i = start + 1; i < end; ++i) {
      const T item = items[i];
      int64_t j = i - 1;
      for (; j >= start && before(item, items[j]); --j) items[j + 1] = items[j];
      items[j + 1] = item;
    }
  }
  T* from = items;
  T* to = temp;
  for (int64_t width = kRun; width < count; width *= 2) {
    for (int64_t start = 0; start < count; start += 2 * width) {
      const int64_t mid = start + width < count ? start + width : count;
      const int64_t end = start + 2 * width < count ? start + 2 * width : count;
      MergeSorted(from, to, start, mid, end, before);
    }
    T* swap = from;
    from = to;
    to = swap;
  }
  if (from != items) CopyBytes(items, from, count * static_cast<int64_t>(sizeof(T)));
}

// StableSort for items that mostly come in long runs, as the points of rings do (along a ring
// they rise and fall): the natural runs are found, the falling ones turned round, and the runs
// merged pairwise. A falling run is strictly falling, so turning it round moves no item past an
// equal one, and merging neighbouring runs keeps equal items in order: the result is
// StableSort's, which also takes over when the items break into more than kMostRuns runs.
template <typename T, typename Before>
void StableSortRuns(T* items, T* temp, int32_t count, Before before) {
  constexpr int32_t kMostRuns = 64;
  int32_t ends[kMostRuns];
  int32_t runs = 0;
  for (int32_t start = 0; start < count;) {
    if (runs == kMostRuns) {
      StableSort(items, temp, count, before);
      return;
    }
    int32_t end = start + 1;
    if (end < count && before(items[end], items[end - 1])) {
      while (end < count && before(items[end], items[end - 1])) end += 1;
      for (int32_t i = start, j = end - 1; i < j; ++i, --j) {
        const T item = items[i];
        items[i] = items[j];
        items[j] = item;
      }
    } else {
      while (end < count && !before(items[end], items[end - 1])) end += 1;
    }
    ends[runs++] = end;
    start = end;
  }
  T* from = items;
  T* to = temp;
  while (runs > 1) {
    int32_t merged = 0;
    for (int32_t r = 0; r < runs; r += 2) {
      const int32_t start = r == 0 ? 0 : ends[r - 1];
      if (r + 1 == runs) {
        for (int32_t k = start; k < ends[r]; ++k) to[k] = from[k];
        ends[merged++] = ends[r];
        continue;
      }
      MergeSorted(from, to, start, ends[r], ends[r + 1], before);
      ends[merged++] = ends[r + 1];
    }
    runs = merged;
    T* swap = from;
    from = to;
    to = swap;
  }
  if (from != items) CopyBytes(items, from, count * static_cast<int64_t>(sizeof(T)));
}

// The bits of a number, as an unsigned value in the number's order: 0.0 and -0.0 alike. For
// finite values and infinities; NaN has no place in the order.
inline uint32_t OrderedBits(float value) {
  if (value == 0.0f) return 0x80000000u;
  const uint32_t bits = __builtin_bit_cast(uint32_t, value);
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// Insertion sort: each item moves down past every earlier item for which compare(item, earlier)
// is negative; 0, positive or NaN stops it.
template <typename T, typename Compare>
void InsertionSort(T* items, int32_t count, Compare compare) {
  for (int32_t i = 1; i < count; ++i) {
    const T key = items[i];
    int32_t j = i - 1;
    for (; j >= 0 && compare(key, items[j]) < 0; --j) items[j + 1] = items[j];
    items[j + 1] = key;
  }
}

}  // namespace outline2d
