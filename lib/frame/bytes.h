// Plain byte loops. The compiler's own memset, memcpy and memmove calls resolve to these too, so
// the library imports nothing.
#pragma once

#include <stdint.h>

// Keeps a byte loop from being turned into a call of memset, memcpy or memmove, which such
// loops implement here: GCC by not distributing loop patterns, clang by using no builtins.
#if defined(__clang__)
#define OUTLINE2D_PLAIN_LOOPS __attribute__((no_builtin))
#else
#define OUTLINE2D_PLAIN_LOOPS __attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif

namespace outline2d {

void FillBytes(void* destination, uint8_t value, int64_t count);
// Copies forward; not meant for overlapping ranges.
void CopyBytes(void* destination, const void* source, int64_t count);

}  // namespace outline2d
