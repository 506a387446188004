// Failure texts and the composing of messages. Every failure of the library leaves through
// Raise, which calls the abort slot; nothing after it runs.
#pragma once

#include "frame/host_services.h"

namespace outline2d {

inline constexpr const char kArgumentException[] = "System.ArgumentException";
inline constexpr const char kArgumentNullException[] = "System.ArgumentNullException";
inline constexpr const char kArgumentOutOfRangeException[] = "System.ArgumentOutOfRangeException";
inline constexpr const char kIndexOutOfRangeException[] = "System.IndexOutOfRangeException";
inline constexpr const char kInvalidOperationException[] = "System.InvalidOperationException";
inline constexpr const char kObjectDisposedException[] = "System.ObjectDisposedException";

[[noreturn]] inline void Raise(const char* typeName, const char* message) {
  CallAbort(typeName, message);
}

// A fixed-capacity text: appending stops at the capacity, and the finished text is
// NUL-terminated after the bytes used.
template <int32_t Capacity>
struct MessageText {
  uint16_t used = 0;
  char bytes[Capacity + 1];

  const char* Finish() {
    bytes[used] = '\0';
    return bytes;
  }
};

void AppendTextTo(uint16_t* used, char* bytes, int32_t capacity, const char* text, int32_t count);
void AppendIntTo(uint16_t* used, char* bytes, int32_t capacity, int32_t value);

template <int32_t Capacity>
inline void AppendText(MessageText<Capacity>* text, const char* bytes, int32_t count) {
  AppendTextTo(&text->used, text->bytes, Capacity, bytes, count);
}

// Appends a NUL-terminated literal.
template <int32_t Capacity, size_t N>
inline void AppendText(MessageText<Capacity>* text, const char (&literal)[N]) {
  AppendTextTo(&text->used, text->bytes, Capacity, literal, static_cast<int32_t>(N - 1));
}

template <int32_t Capacity>
inline void AppendInt(MessageText<Capacity>* text, int32_t value) {
  AppendIntTo(&text->used, text->bytes, Capacity, value);
}

}  // namespace outline2d
