// Helpers shared by the tests of the edge model and the outline mesh: records over test-owned
// memory for calls through the raw exports, capture of aborts, and byte-exact comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "outline2d/edges.h"
#include "outline2d/host.h"

namespace outline2d {

inline bool operator==(const OutlineEdge& a, const OutlineEdge& b) {
  return a.start == b.start && a.end == b.end;
}
inline std::ostream& operator<<(std::ostream& out, const OutlineEdge& edge) {
  return out << "(" << edge.start << "," << edge.end << ")";
}

}  // namespace outline2d

namespace outline_support {

using namespace outline2d::host;

// A full-range record over `length` elements at `buffer`, with its own live safety handle,
// labelled as memory the library does not own.
class Record {
 public:
  Record(void* buffer, int32_t length) : handle_(Host::NewHandle()) {
    record_.buffer = buffer;
    record_.length = length;
    record_.minIndex = 0;
    record_.maxIndex = length - 1;
    record_.handle = handle_;
    record_.allocatorId = outline2d::kAllocatorNotOwned;
  }
  ~Record() { Host::ReleaseHandle(handle_); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  NativeArray* get() { return &record_; }

 private:
  AtomicSafetyHandle handle_;
  NativeArray record_{};
};

// Runs `call` through the host; the abort it ends with, or nothing when it returns.
inline std::optional<AbortError> AbortOf(const std::function<void()>& call) {
  try {
    Host::Instance().Invoke(call);
  } catch (const AbortError& e) {
    return e;
  }
  return std::nullopt;
}

#define EXPECT_ABORT(call, type, text)                             \
  do {                                                             \
    const auto abort_ = ::outline_support::AbortOf([&] { call; }); \
    if (!abort_) {                                                 \
      ADD_FAILURE() << "expected " << (type) << ": " << (text);    \
    } else {                                                       \
      EXPECT_EQ(abort_->typeName(), (type));                       \
      EXPECT_EQ(abort_->message(), (text));                        \
    }                                                              \
  } while (0)

// Sets what get_AreHandlesPatched answers on this thread for the scope.
class HandlesPatched {
 public:
  HandlesPatched() { Host::SetHandlesPatched(true); }
  ~HandlesPatched() { Host::SetHandlesPatched(false); }
};

// Makes the allocation after `successes` good ones return null, for the scope.
class FailingAllocation {
 public:
  explicit FailingAllocation(int32_t successes) { Host::FailAllocationAfter(successes); }
  ~FailingAllocation() { Host::FailAllocationAfter(-1); }
};

// The host calls made by `call` on this thread.
inline std::vector<std::string> TraceOf(const std::function<void()>& call) {
  Host::Instance();  // loaded and initialised before the trace starts
  Host::StartTrace();
  try {
    call();
  } catch (...) {
    Host::StopTrace();
    throw;
  }
  return Host::StopTrace();
}

template <typename T>
std::vector<uint8_t> BytesOf(const std::vector<T>& values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  if (!bytes.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

inline uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// A float whose bits the tests can recognise: a quiet NaN with a payload.
inline float Marker(uint32_t payload) {
  const uint32_t bits = 0x7FC00000u | (payload & 0x3FFFFFu);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

}  // namespace outline_support
