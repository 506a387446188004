// What every fuzz target shares: the oracle. A call either returns with outputs that satisfy
// the edge model's invariants, or leaves through the abort path with one of the exception types
// the library raises; and afterwards the host holds exactly the blocks and safety handles it held
// before.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "outline2d/host.h"

namespace fuzz {

using namespace outline2d::host;

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "oracle: %s\n", what.c_str());
  std::abort();
}

inline void Require(bool condition, const std::string& what) {
  if (!condition) Fail(what);
}

inline const std::set<std::string>& LibraryExceptionTypes() {
  static const std::set<std::string> types = {
      "System.ArgumentException",           "System.ArgumentNullException",
      "System.ArgumentOutOfRangeException", "System.IndexOutOfRangeException",
      "System.InvalidOperationException",   "System.ObjectDisposedException",
  };
  return types;
}

// What the host holds for its callers: live tracked blocks and live safety handles.
struct Holdings {
  int64_t blocks = 0;
  int64_t handles = 0;
};

inline Holdings Held() {
  return {Host::Instance().Stats().liveBlocks, Host::LiveHandles()};
}

// Ends the run when the host holds more or less than it did at `before`.
inline void RequireHeld(const Holdings& before, const std::string& what) {
  const Holdings now = Held();
  Require(now.blocks == before.blocks, what + " left blocks behind");
  Require(now.handles == before.handles, what + " left safety handles live");
}

// Runs `call`; true when it returned, false when it aborted with a known exception type. Any
// other exception, or a block or safety handle left live after an abort or a refusal, ends the
// run as a finding. What a returning call hands back may outlive it, so that case is
// NoLeakScope's to check.
inline bool ReturnsOrAbortsCleanly(const std::function<void()>& call) {
  const Holdings before = Held();
  try {
    call();
    return true;
  } catch (const AbortError& e) {
    Require(LibraryExceptionTypes().count(e.typeName()) != 0, "unexpected type " + e.typeName());
    RequireHeld(before, "an abort");
    return false;
  } catch (const InvalidInput&) {
    RequireHeld(before, "a refusal");
    return false;
  }
}

// Checks that nothing the library allocated, block or safety handle, outlives the results the
// caller dropped: declare it after the inputs and before anything that holds results.
class NoLeakScope {
 public:
  NoLeakScope() : before_(Held()) {}
  ~NoLeakScope() { RequireHeld(before_, "the dropped results"); }

 private:
  Holdings before_;
};

// A ShapeStarts list is valid when its entries up to the first negative one are
// non-decreasing and lie in [0, edgeCount].
inline void RequireValidStarts(std::span<const int32_t> starts, int32_t edgeCount) {
  int32_t previous = 0;
  for (int32_t start : starts) {
    if (start < 0) break;
    Require(start >= previous && start <= edgeCount, "shape starts out of order or range");
    previous = start;
  }
}

inline void RequireFlags(std::span<const uint8_t> flags) {
  for (uint8_t flag : flags) Require(flag == 0 || flag == 1, "closed flag other than 0 or 1");
}

inline void RequireEdgesWithin(std::span<const OutlineEdge> edges, int64_t vertexCount) {
  for (const OutlineEdge& e : edges) {
    Require(e.start >= 0 && e.start < vertexCount && e.end >= 0 && e.end < vertexCount,
            "edge index outside the vertex array");
  }
}

// A float from raw bits now and then (NaN, infinities, denormals), else a small coordinate.
inline float Coordinate(FuzzedDataProvider& data) {
  if (data.ConsumeIntegralInRange<int>(0, 15) == 0) {
    const uint32_t bits = data.ConsumeIntegral<uint32_t>();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
  }
  return static_cast<float>(data.ConsumeIntegralInRange<int>(-64, 64)) / 4.0f;
}

}  // namespace fuzz
