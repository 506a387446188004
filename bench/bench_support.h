// What every benchmark of the suite shares: names, the one measured call for memory, and the
// reporting of refusals.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace outline2d::bench {

// Benchmark names are group/case/size/implementation; the report generator reads them so.
std::string BenchName(const std::string& group, const std::string& caseName, long size,
                      const std::string& implementation);

// Runs `call` once, outside the timed loop, and records its memory as counters: heap_peak_bytes
// (peak heap of the whole process during the call, any allocator) and, for our library,
// host_peak_bytes (peak of what the library asked of the host allocator). Returns false, with
// the benchmark skipped and the reason given, when the call throws.
bool MeasureOneCall(benchmark::State& state, const std::function<void()>& call, bool ourLibrary);

// Runs `setup`; false, with the benchmark skipped and the reason given, when it throws.
bool Prepare(benchmark::State& state, const std::function<void()>& setup);

// Registration of the groups (one file each).
void RegisterFillBenchmarks();
void RegisterQuadMeshBenchmarks();
void RegisterEdgeModelBenchmarks();
void RegisterContractionBenchmarks();
void RegisterPipelineBenchmarks();

}  // namespace outline2d::bench
