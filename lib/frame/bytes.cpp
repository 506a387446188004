#include "frame/bytes.h"

#include <stddef.h>

namespace outline2d {

namespace {

// Eight bytes at a time, at any alignment and over memory of any type.
typedef uint64_t Word __attribute__((may_alias, aligned(1)));

}  // namespace

// The loops must not be turned back into calls of memset or memcpy, which they implement.
OUTLINE2D_PLAIN_LOOPS void FillBytes(void* destination, uint8_t value, int64_t count) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  const uint64_t word = 0x0101010101010101ull * value;
  int64_t i = 0;
  for (; i + 8 <= count; i += 8) *reinterpret_cast<Word*>(out + i) = word;
  for (; i < count; ++i) out[i] = value;
}

OUTLINE2D_PLAIN_LOOPS void CopyBytes(void* destination, const void* source, int64_t count) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  const uint8_t* in = static_cast<const uint8_t*>(source);
  int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    *reinterpret_cast<Word*>(out + i) = *reinterpret_cast<const Word*>(in + i);
  }
  for (; i < count; ++i) out[i] = in[i];
}

}  // namespace outline2d
