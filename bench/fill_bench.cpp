// Group 1: FillInterior against the GLU tessellator and CGAL's constrained Delaunay
// triangulation, on the same outlines with the same even-odd meaning of inside.
#include <memory>
#include <optional>
#include <string>

#include "bench_support.h"
#include "outline2d/fill.h"
#include "outline_mesh.h"
#include "peers.h"
#include "suite_options.h"

namespace outline2d::bench {
namespace {

constexpr int32_t kSizes[] = {16, 64, 256, 1024, 4096};
// Real-world outlines from tens to about a thousand vertices.
constexpr const char* kSamples[] = {"building.json", "eberly-3.json", "dude.json",
                                    "water3.json",   "water4.json",   "hilbert.json"};
// Sizes past our fixed capacities, run once to show how the library answers: 23171 edges make
// the chain pools' 32-bit length negative; 65536 is past the point limit of 65535.
constexpr int32_t kCapacityProbes[] = {23171, 65536};

void NoteTriangles(benchmark::State& state, int32_t triangles, const Outline& outline,
                   std::string label = {}) {
  state.counters["triangles"] = triangles;
  state.counters["n"] = outline.vertexCount();
  if (triangles == 0) label += label.empty() ? "empty fill" : "; empty fill";
  state.SetLabel(label);
}

void FillWithOurs(benchmark::State& state, const Outline& outline) {
  std::unique_ptr<OutlineMesh> mesh;
  if (!Prepare(state, [&] { mesh = std::make_unique<OutlineMesh>(outline); })) return;
  host::FillResult first;
  auto fill = [&] {
    return host::FillInterior(mesh->quadVertices, mesh->quadIndices, mesh->edges);
  };
  if (!MeasureOneCall(
          state, [&] { first = fill(); }, true))
    return;
  NoteTriangles(state, first.fillCount / 3, outline,
                mesh->hasQuads ? "" : "mesh of outline vertices only");
  for (auto _ : state) {
    host::FillResult result = fill();  // disposed at the end of the iteration, inside the timing
    benchmark::DoNotOptimize(result.fillCount);
  }
}

template <int32_t (*Triangulate)(const Outline&)>
void FillWithPeer(benchmark::State& state, const Outline& outline) {
  int32_t triangles = 0;
  if (!MeasureOneCall(
          state, [&] { triangles = Triangulate(outline); }, false))
    return;
  NoteTriangles(state, triangles, outline);
  for (auto _ : state) benchmark::DoNotOptimize(Triangulate(outline));
}

void RegisterOutline(const Outline& outline, bool withPeers) {
  const long n = outline.vertexCount();
  auto shared = std::make_shared<Outline>(outline);
  benchmark::RegisterBenchmark(BenchName("fill", outline.name, n, "ours").c_str(),
                               [shared](benchmark::State& s) { FillWithOurs(s, *shared); });
  if (!withPeers) return;
  benchmark::RegisterBenchmark(
      BenchName("fill", outline.name, n, "glu").c_str(),
      [shared](benchmark::State& s) { FillWithPeer<TriangulateWithGlu>(s, *shared); });
  benchmark::RegisterBenchmark(
      BenchName("fill", outline.name, n, "cgal").c_str(),
      [shared](benchmark::State& s) { FillWithPeer<TriangulateWithCgal>(s, *shared); });
}

}  // namespace

void RegisterFillBenchmarks() {
  for (int32_t n : kSizes) {
    RegisterOutline(ConvexPolygon(n), true);
    RegisterOutline(StarPolygon(n), true);
    RegisterOutline(PolygonWithHoles(n), true);
    if (SmokeRun()) break;
  }
  for (const char* sample : kSamples) RegisterOutline(LoadSampleOutline(SamplePath(sample)), true);
  if (SmokeRun()) return;
  for (int32_t n : kCapacityProbes) {
    const Outline outline = ConvexPolygon(n);
    auto shared = std::make_shared<Outline>(outline);
    benchmark::RegisterBenchmark(BenchName("fill", outline.name, n, "ours").c_str(),
                                 [shared](benchmark::State& s) { FillWithOurs(s, *shared); })
        ->Iterations(1)
        ->Repetitions(1);
  }
}

}  // namespace outline2d::bench
