// Searches of one fan's pairs (p, q), two pairs per step: the flips and the flood ask the fans
// these questions millions of times, and a fan around a point the sweep left many triangles at
// runs to hundreds of pairs. Each gives the first match in fan order, as a plain scan would.
#pragma once

#include "frame/vector4.h"

namespace outline2d {

// Lane k of a compare result set: bit k.
inline int32_t LaneMask(Int4 compared) {
  return __builtin_ia32_movmskps(reinterpret_cast<Float4>(compared));
}

// The offset of the first pair equal to (p, q) in entries[0..used), or -1.
inline int32_t FindPair(const int32_t* entries, int32_t used, int32_t p, int32_t q) {
  const Int4 wanted = {p, q, p, q};
  int32_t k = 0;
  // Four pairs a step while no match: long fans are where the time goes.
  for (; k + 8 <= used; k += 8) {
    const int32_t low = LaneMask(Load4<Int4>(entries + k) == wanted);
    const int32_t high = LaneMask(Load4<Int4>(entries + k + 4) == wanted);
    if (((low | high) & 3) == 3 || ((low | high) & 12) == 12) break;
  }
  for (; k + 4 <= used; k += 4) {
    const int32_t lanes = LaneMask(Load4<Int4>(entries + k) == wanted);
    if ((lanes & 3) == 3) return k;
    if ((lanes & 12) == 12) return k + 2;
  }
  if (k + 1 < used && entries[k] == p && entries[k + 1] == q) return k;
  return -1;
}

// The offset of the first pair whose second member is q, or -1.
inline int32_t FindPairEndingWith(const int32_t* entries, int32_t used, int32_t q) {
  const Int4 wanted = {q, q, q, q};
  int32_t k = 0;
  for (; k + 8 <= used; k += 8) {
    const Int4 both =
        (Load4<Int4>(entries + k) == wanted) | (Load4<Int4>(entries + k + 4) == wanted);
    if ((LaneMask(both) & 10) != 0) break;
  }
  for (; k + 4 <= used; k += 4) {
    const int32_t lanes = LaneMask(Load4<Int4>(entries + k) == wanted) & 10;
    if (lanes != 0) return (lanes & 2) != 0 ? k : k + 2;
  }
  if (k + 1 < used && entries[k + 1] == q) return k;
  return -1;
}

// The offset of the first pair whose first member is p, or -1.
inline int32_t FindPairStartingWith(const int32_t* entries, int32_t used, int32_t p) {
  const Int4 wanted = {p, p, p, p};
  int32_t k = 0;
  for (; k + 4 <= used; k += 4) {
    const int32_t lanes = LaneMask(Load4<Int4>(entries + k) == wanted) & 5;
    if (lanes != 0) return (lanes & 1) != 0 ? k : k + 2;
  }
  if (k + 1 < used && entries[k] == p) return k;
  return -1;
}

}  // namespace outline2d
