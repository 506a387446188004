// The logical limits of the tessellator: the capacities of the worst-case arrays that the
// compact structures stand in for, tested where those arrays would have been created or
// accessed, and the 32-bit arithmetic those tests are made in.
#pragma once

#include "frame/arrays.h"

namespace outline2d {

inline constexpr int32_t kTriangleCapacity = 21845;  // 65535 / 3

// a - b as 32-bit arithmetic gives it, wrapping instead of overflowing.
inline int32_t WrappingDifference(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t ProductLength(int32_t a, int32_t b) {
  return ArrayLength(static_cast<int64_t>(a) * b);
}

// Raises the creation failure of a negative length, as creating the worst-case array would.
inline void RefuseNegativeLength(int32_t length, int32_t label) {
  if (length < 0) CreateArray(length, 4, 4, label, kUncleared);
}

// An access at `index` of an array of `length` elements that the compact structures do not
// create: fails as the checked access of that array would.
inline void CheckLogicalIndex(int32_t length, int32_t index) {
  CheckIndex(length, 0, length - 1, index);
}

inline int32_t Smaller(int32_t x, int32_t y) {
  return x < y ? x : y;
}
inline int32_t Larger(int32_t x, int32_t y) {
  return x > y ? x : y;
}

}  // namespace outline2d
