// Group 3: the edge-model routines, as nanoseconds per edge.
#include <memory>

#include "bench_support.h"
#include "library_calls.h"
#include "outline_mesh.h"
#include "outlines.h"
#include "suite_options.h"

namespace outline2d::bench {
namespace {

constexpr int32_t kEdgeCounts[] = {1 << 10, 1 << 15, 1 << 20};
constexpr int32_t kRingSize = 64;

// A closed line list of E lines in rings, and the edge model LineListToEdges makes of it.
struct EdgeInputs {
  explicit EdgeInputs(int32_t edgeCount) {
    const Outline outline = RingGrid(edgeCount, kRingSize);
    lines.data() = ClosedLineList(outline);
    BuildEdgeModel(outline, edges, shapeStarts);
    vertexCount = edgeCount;
  }
  HostArray<int32_t> lines;
  HostArray<OutlineEdge> edges;
  HostArray<int32_t> shapeStarts;
  int32_t vertexCount = 0;
};

void Measure(benchmark::State& state, int32_t edgeCount,
             const std::function<void(EdgeInputs&)>& call) {
  std::unique_ptr<EdgeInputs> in;
  if (!Prepare(state, [&] { in = std::make_unique<EdgeInputs>(edgeCount); })) return;
  if (!MeasureOneCall(
          state, [&] { call(*in); }, true))
    return;
  for (auto _ : state) call(*in);
  state.counters["edges"] = edgeCount;
}

// Results are disposed inside the timing, as a caller must dispose them.
void LineList(EdgeInputs& in) {
  EdgeModel model = LineListToEdges(in.lines);
  benchmark::DoNotOptimize(model.edges.size());
}

void Flip(EdgeInputs& in) {
  FlipOutlineWinding(in.shapeStarts, in.edges);  // its own inverse: every call does full work
  benchmark::ClobberMemory();
}

void Scan(EdgeInputs& in) {
  SharingPlan plan = ScanVertexSharing(in.edges, in.vertexCount);
  benchmark::DoNotOptimize(plan.slotCount);
}

}  // namespace

void RegisterEdgeModelBenchmarks() {
  const std::pair<const char*, void (*)(EdgeInputs&)> routines[] = {
      {"LineListToEdges", &LineList}, {"FlipOutlineWinding", &Flip}, {"ScanVertexSharing", &Scan}};
  for (int32_t edgeCount : kEdgeCounts) {
    for (const auto& routine : routines) {
      // Captured by value: clang 14 cannot capture a structured binding.
      void (*call)(EdgeInputs&) = routine.second;
      benchmark::RegisterBenchmark(
          BenchName("edges", routine.first, edgeCount, "ours").c_str(),
          [edgeCount, call](benchmark::State& s) { Measure(s, edgeCount, call); });
    }
    if (SmokeRun()) break;
  }
}

}  // namespace outline2d::bench
