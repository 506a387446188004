#include "frame/bytes.h"

#include <stddef.h>

namespace outline2d {

// The loops must not be turned back into calls of memset or memcpy, which they implement.
__attribute__((optimize("no-tree-loop-distribute-patterns"))) void FillBytes(void* destination,
                                                                             uint8_t value,
                                                                             int64_t count) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  for (int64_t i = 0; i < count; ++i) out[i] = value;
}

__attribute__((optimize("no-tree-loop-distribute-patterns"))) void CopyBytes(void* destination,
                                                                             const void* source,
                                                                             int64_t count) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  const uint8_t* in = static_cast<const uint8_t*>(source);
  for (int64_t i = 0; i < count; ++i) out[i] = in[i];
}

}  // namespace outline2d
