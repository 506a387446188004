/*
 * Turns exceptions into skipped benchmarks and takes the memory figures of a single call. Reason
 * runs a callable and gives back text, empty on success; Skipped passes any text to the benchmark
 * state. Prepare and MeasureOneCall are built from these two, and their callers must return at
 * once on false, before entering the timed loop.
 */
#include "bench_support.h"

#include "heap_meter.h"
#include "library_calls.h"
#include "outline2d/host.h"

namespace outline2d::bench {
namespace {

// The reason a call did not finish, as the report should show it.
std::string Reason(const std::function<void()>& call) {
  // The specific handlers must stay above std::exception, which would otherwise catch NotInLibrary
  // and bad_alloc first.
  try {
    call();
    return {};
  } catch (const host::AbortError& e) {
    return "library failure: " + e.typeName() + ": " + e.message();
  } catch (const NotInLibrary& e) {
    return e.what();
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  }
}

bool Skipped(benchmark::State& state, const std::string& reason) {
  if (reason.empty()) return false;
  state.SkipWithError(reason.c_str());
  return true;
}

}  // namespace

std::string BenchName(const std::string& group, const std::string& caseName, long size,
                      const std::string& implementation) {
  return group + "/" + caseName + "/" + std::to_string(size) + "/" + implementation;
}

bool MeasureOneCall(benchmark::State& state, const std::function<void()>& call, bool ourLibrary) {
  using host::Host;
  // The host's peak includes what was already live, so the earlier live count is subtracted later:
  // 100 bytes live before and a peak of 340 report 240.
  Host::ResetThreadPeak();
  const int64_t hostLiveBefore = Host::ThreadLiveBytes();
  std::string reason;
  int64_t heapPeak = 0;
  {
    // The inner scope ends the counting before the counters and any error text are stored in the
    // state.
    HeapMeter meter;
    reason = Reason(call);
    heapPeak = meter.peakBytes();
  }
  if (Skipped(state, reason)) return false;
  state.counters["heap_peak_bytes"] = static_cast<double>(heapPeak);
  if (ourLibrary) {
    state.counters["host_peak_bytes"] =
        static_cast<double>(Host::ThreadPeakBytes() - hostLiveBefore);
  }
  return true;
}

bool Prepare(benchmark::State& state, const std::function<void()>& setup) {
  return !Skipped(state, Reason(setup));
}

}  // namespace outline2d::bench
