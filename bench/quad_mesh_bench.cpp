// Group 2: the edge-quad mesh routines, as output bytes per second beside a plain memcpy of the
// same number of bytes (the memory-bandwidth limit of the machine).
#include <cstring>
#include <memory>

#include "bench_support.h"
#include "outline_mesh.h"
#include "suite_options.h"

namespace outline2d::bench {
namespace {

// 1024, 65536 and 1048576 edges, all whole multiples of kRingSize.
constexpr int32_t kEdgeCounts[] = {1 << 10, 1 << 16, 1 << 20};
constexpr int32_t kRingSize = 64;

// Inputs and output buffers of the three routines for one edge count.
struct QuadInputs {
  explicit QuadInputs(int32_t edgeCount)
      : outline(RingGrid(edgeCount, kRingSize)), vertices(OutlineVertices(outline)) {
    // Fills edges and shapeStarts, so it must run before the buffer sizes below are taken from
    // edges.
    BuildEdgeModel(outline, edges, shapeStarts);
    // One entry per outline vertex plus four per edge: 1024 vertices and 1024 edges give 5120
    // entries, and 9216 indices at nine per edge.
    const size_t meshVertices = vertices.data().size() + 4 * edges.data().size();
    endpoints.data().resize(meshVertices);
    quadVertices.data().resize(meshVertices);
    quadIndices.data().resize(9 * edges.data().size());
  }
  // Must stay declared before vertices, which the constructor builds from it; members are
  // initialised in the order of declaration.
  Outline outline;
  HostArray<Vertex3> vertices;
  HostArray<OutlineEdge> edges;
  HostArray<int32_t> shapeStarts;
  HostArray<Point2> endpoints;
  HostArray<QuadVertex> quadVertices;
  HostArray<int32_t> quadIndices;
};

// A new routine needs a case in NameOf, OutputBytes and Run, and a place in the list in
// RegisterQuadMeshBenchmarks.
enum class Routine { kPairEdgeEndpoints, kBuildQuadVertices, kBuildQuadIndices };

const char* NameOf(Routine routine) {
  switch (routine) {
    case Routine::kPairEdgeEndpoints:
      return "PairEdgeEndpoints";
    case Routine::kBuildQuadVertices:
      return "BuildQuadVertices";
    case Routine::kBuildQuadIndices:
      return "BuildQuadIndices";
  }
  return "";
}

// Bytes the routine writes for E edges over V = E vertices.
int64_t OutputBytes(Routine routine, int64_t edgeCount) {
  // Holds only while every ring is closed, so that V = E. For 1024 edges this is 5120, the size
  // QuadInputs gives its buffers.
  const int64_t meshVertices = edgeCount + 4 * edgeCount;
  switch (routine) {
    case Routine::kPairEdgeEndpoints:
      return meshVertices * static_cast<int64_t>(sizeof(Point2));
    case Routine::kBuildQuadVertices:
      return meshVertices * static_cast<int64_t>(sizeof(QuadVertex));
    case Routine::kBuildQuadIndices:
      return 9 * edgeCount * static_cast<int64_t>(sizeof(int32_t));
  }
  return 0;
}

void Run(Routine routine, QuadInputs& in) {
  switch (routine) {
    case Routine::kPairEdgeEndpoints:
      return PairEdgeEndpoints(in.vertices, in.edges, in.endpoints);
    case Routine::kBuildQuadVertices:
      return BuildQuadVertices(in.vertices, in.edges, in.endpoints, in.quadVertices);
    case Routine::kBuildQuadIndices:
      return BuildQuadIndices(in.vertices, in.edges, in.shapeStarts, in.quadIndices);
  }
}

void RunRoutine(benchmark::State& state, Routine routine, int32_t edgeCount) {
  std::unique_ptr<QuadInputs> in;
  // The inputs are built here, outside the timed loop; if Prepare returns false the benchmark ends
  // without timing anything.
  if (!Prepare(state, [&] { in = std::make_unique<QuadInputs>(edgeCount); })) return;
  if (!MeasureOneCall(
          state, [&] { Run(routine, *in); }, true))
    return;
  for (auto _ : state) {
    Run(routine, *in);
    // Makes the compiler treat the written memory as read, so that it cannot drop the stores.
    benchmark::ClobberMemory();
  }
  // Google Benchmark turns this total into the bytes_per_second counter, from which the report
  // takes the bandwidth.
  state.SetBytesProcessed(state.iterations() * OutputBytes(routine, edgeCount));
  state.counters["edges"] = edgeCount;
}

void RunMemcpy(benchmark::State& state, Routine routine, int32_t edgeCount) {
  const auto bytes = static_cast<size_t>(OutputBytes(routine, edgeCount));
  // Filling both buffers here touches their memory before the timing starts, so the loop does not
  // pay for first use.
  std::vector<char> from(bytes, 1);
  std::vector<char> to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  state.counters["edges"] = edgeCount;
}

}  // namespace

void RegisterQuadMeshBenchmarks() {
  for (int32_t edgeCount : kEdgeCounts) {
    for (Routine routine :
         {Routine::kPairEdgeEndpoints, Routine::kBuildQuadVertices, Routine::kBuildQuadIndices}) {
      // The lambdas capture by value because the benchmarks run after these loops have ended. Both
      // entries share group, routine and edge count, which lets the report pair them.
      benchmark::RegisterBenchmark(BenchName("quad", NameOf(routine), edgeCount, "ours").c_str(),
                                   [=](benchmark::State& s) { RunRoutine(s, routine, edgeCount); });
      benchmark::RegisterBenchmark(BenchName("quad", NameOf(routine), edgeCount, "memcpy").c_str(),
                                   [=](benchmark::State& s) { RunMemcpy(s, routine, edgeCount); });
    }
    // A smoke run stops after the smallest size: 6 benchmarks instead of 18.
    if (SmokeRun()) break;
  }
}

}  // namespace outline2d::bench
