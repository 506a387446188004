// What every fuzz target shares: the oracle. A call either returns with outputs that satisfy
// the edge model's invariants, or leaves through the abort path with one of the exception types
// the library raises; and afterwards the host's tracker holds exactly what it held before.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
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

// Runs `call`; true when it returned, false when it aborted with a known exception type. Any
// other exception, or a leftover block after an abort, ends the run as a finding.
inline bool ReturnsOrAbortsCleanly(const std::function<void()>& call) {
  const TrackerStats before = Host::Instance().Stats();
  try {
    call();
    return true;
  } catch (const AbortError& e) {
    Require(LibraryExceptionTypes().count(e.typeName()) != 0, "unexpected type " + e.typeName());
    const TrackerStats after = Host::Instance().Stats();
    Require(after.liveBlocks == before.liveBlocks, "an abort left blocks behind");
    return false;
  } catch (const InvalidInput&) {
    const TrackerStats after = Host::Instance().Stats();
    Require(after.liveBlocks == before.liveBlocks, "a refusal left blocks behind");
    return false;
  }
}

// Checks that nothing the library allocated outlives the results the caller dropped.
class NoLeakScope {
 public:
  NoLeakScope() : before_(Host::Instance().Stats().liveBlocks) {}
  ~NoLeakScope() {
    Require(Host::Instance().Stats().liveBlocks == before_, "blocks outlived their results");
  }

 private:
  int64_t before_;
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
