// What the compiler may emit on its own for struct copies and clears (on Windows also the stack
// probe, in frame_win64.S). Linked into the shared library only (never into a program that has a
// C library); not exports: hidden on ELF, and a PE library exports only what its directives name.
#include <stddef.h>

#include "frame/bytes.h"

#if defined(_WIN64)
#define OUTLINE2D_COMPILER_CALL
#else
#define OUTLINE2D_COMPILER_CALL __attribute__((visibility("hidden")))
#endif

extern "C" {

OUTLINE2D_COMPILER_CALL void* memset(void* destination, int value, size_t count) {
  outline2d::FillBytes(destination, static_cast<uint8_t>(value), static_cast<int64_t>(count));
  return destination;
}

OUTLINE2D_COMPILER_CALL void* memcpy(void* destination, const void* source, size_t count) {
  outline2d::CopyBytes(destination, source, static_cast<int64_t>(count));
  return destination;
}

OUTLINE2D_COMPILER_CALL OUTLINE2D_PLAIN_LOOPS void* memmove(void* destination, const void* source,
                                                            size_t count) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  const uint8_t* in = static_cast<const uint8_t*>(source);
  if (out < in) {
    for (size_t i = 0; i < count; ++i) out[i] = in[i];
  } else {
    for (size_t i = count; i > 0; --i) out[i - 1] = in[i - 1];
  }
  return destination;
}
}
