// Four-lane vectors for the eight-per-step forms of the mesh routines (plain SSE2 code on
// x86-64, through the compiler's vector extensions). Loads and stores are unaligned byte
// copies, so they keep every bit and may alias anything.
#pragma once

#include <stdint.h>

namespace outline2d {

typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef uint32_t UInt4 __attribute__((vector_size(16)));

template <typename V>
inline V Load4(const void* at) {
  V value;
  __builtin_memcpy(&value, at, sizeof(value));
  return value;
}

template <typename V>
inline void Store4(void* at, V value) {
  __builtin_memcpy(at, &value, sizeof(value));
}

// Lanes I0..I3 of the eight lanes a0..a3 b0..b3.
template <int I0, int I1, int I2, int I3, typename V>
inline V Shuffle(V a, V b) {
#if defined(__clang__)
  return __builtin_shufflevector(a, b, I0, I1, I2, I3);
#else
  return __builtin_shuffle(a, b, Int4{I0, I1, I2, I3});
#endif
}

}  // namespace outline2d
