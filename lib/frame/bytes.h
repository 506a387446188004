// Plain byte loops. The compiler's own memset, memcpy and memmove calls resolve to these too, so
// the library imports nothing.
#pragma once

#include <stdint.h>

namespace outline2d {

void FillBytes(void* destination, uint8_t value, int64_t count);
// Copies forward; not meant for overlapping ranges.
void CopyBytes(void* destination, const void* source, int64_t count);

}  // namespace outline2d
