// Group 4: ShrinkOutlines and TriangleListToEdges on small real-world outlines and meshes, each
// beside the same polygon-service requests sent alone, to show the services' share of the time.
#include <algorithm>
#include <memory>

#include "bench_support.h"
#include "outline2d/contract.h"
#include "outline_mesh.h"
#include "peers.h"
#include "polygon_service_replay.h"
#include "suite_options.h"

namespace outline2d::bench {
namespace {

// A smoke run uses only the first entry.
constexpr const char* kSamples[] = {"building.json", "dude.json", "water3.json", "water4.json",
                                    "hilbert.json"};

// One percent of the smaller side of the outline's bounds.
float ShrinkAmount(const Outline& outline) {
  // Starting from a real point avoids sentinel values but requires a non-empty first ring;
  // LoadSampleOutline drops empty rings, though a file with no points at all would leave none.
  float minX = outline.rings[0][0].x, maxX = minX;
  float minY = outline.rings[0][0].y, maxY = minY;
  for (const Ring& ring : outline.rings) {
    for (const Point2& p : ring) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  }
  // Bounds of 200 by 50 give 0.5, so the shrink stays in proportion to outlines of very different
  // scale.
  return 0.01f * std::min(maxX - minX, maxY - minY);
}

// Everything ShrinkOutlines takes, built once per benchmark run and reused by each call, so that
// the timing covers no preparation.
struct ShrinkInputs {
  explicit ShrinkInputs(const Outline& outline) : mesh(outline), amount(ShrinkAmount(outline)) {
    // The rings are all closed, so each shape start gets a flag of 1: three rings give {1, 1, 1}.
    closed.data().assign(mesh.shapeStarts.data().size(), 1);
  }
  OutlineMesh mesh;
  HostArray<uint8_t> closed;
  float amount;
};

// Times the library's own routine. The inputs sit behind a pointer so that they can be built
// inside Prepare, where a throw skips this benchmark instead of ending the program.
void Shrink(benchmark::State& state, const Outline& outline) {
  std::unique_ptr<ShrinkInputs> in;
  if (!Prepare(state, [&] { in = std::make_unique<ShrinkInputs>(outline); })) return;
  // The result is local to the lambda, so its destruction is part of each timed call.
  auto call = [&] {
    host::ShrunkOutline result = host::ShrinkOutlines(in->mesh.vertices, in->mesh.edges,
                                                      in->mesh.shapeStarts, in->closed, in->amount);
    benchmark::DoNotOptimize(result.vertices.size());
  };
  // The untimed first call also decides whether the loop may run: the calls in the loop have no
  // handler of their own.
  if (!MeasureOneCall(state, call, true)) return;
  for (auto _ : state) call();
  state.counters["n"] = outline.vertexCount();
}

// The counterpart of Shrink: the same outline and amount, but only the replayed service requests.
// The amount is computed before the loop, and passing false leaves out the host_peak_bytes
// counter.
void ShrinkServices(benchmark::State& state, const Outline& outline) {
  const float amount = ShrinkAmount(outline);
  if (!MeasureOneCall(
          state, [&] { ReplayShrink(outline, amount); }, false))
    return;
  for (auto _ : state) ReplayShrink(outline, amount);
  state.counters["n"] = outline.vertexCount();
}

// Times the library on a triangle mesh. The host arrays are filled before the first measured call,
// so neither the memory figures nor the timing include them.
void TriangleList(benchmark::State& state, const TriangleMesh& mesh) {
  HostArray<Vertex3> vertices(mesh.vertices);
  HostArray<int32_t> triangles(mesh.triangles);
  auto call = [&] {
    host::TriangleOutline result = host::TriangleListToEdges(vertices, triangles);
    benchmark::DoNotOptimize(result.edges.size());
  };
  if (!MeasureOneCall(state, call, true)) return;
  for (auto _ : state) call();
  state.counters["n"] = static_cast<double>(mesh.vertices.size());
  // Three indices make one triangle, so 12 indices count as 4.
  state.counters["triangles"] = static_cast<double>(mesh.triangles.size() / 3);
}

// The corner points are worked out once up front, leaving only the replayed merge requests in the
// timed loop.
void TriangleListServices(benchmark::State& state, const TriangleMesh& mesh) {
  const std::vector<Point2> corners = TriangleCornerPoints(mesh.vertices, mesh.triangles);
  if (!MeasureOneCall(
          state, [&] { ReplayTriangleMerge(corners); }, false))
    return;
  for (auto _ : state) ReplayTriangleMerge(corners);
  state.counters["n"] = static_cast<double>(mesh.vertices.size());
}

// Registers four benchmarks for one outline. They run later, from main, when the caller's outline
// is gone, so each lambda holds a shared pointer that keeps its input alive.
void RegisterSample(const Outline& outline) {
  auto shared = std::make_shared<Outline>(outline);
  const long n = outline.vertexCount();
  benchmark::RegisterBenchmark(
      BenchName("contract", "ShrinkOutlines." + outline.name, n, "ours").c_str(),
      [shared](benchmark::State& s) { Shrink(s, *shared); });
  benchmark::RegisterBenchmark(
      BenchName("contract", "ShrinkOutlines." + outline.name, n, "services").c_str(),
      [shared](benchmark::State& s) { ShrinkServices(s, *shared); });
  // Triangulated once at registration, so both contenders get the same mesh. The size in these two
  // names is the triangle count, while the ShrinkOutlines names carry the vertex count.
  auto mesh = std::make_shared<TriangleMesh>(GluTriangleMesh(outline));
  const long t = static_cast<long>(mesh->triangles.size() / 3);
  benchmark::RegisterBenchmark(
      BenchName("contract", "TriangleListToEdges." + outline.name, t, "ours").c_str(),
      [mesh](benchmark::State& s) { TriangleList(s, *mesh); });
  benchmark::RegisterBenchmark(
      BenchName("contract", "TriangleListToEdges." + outline.name, t, "services").c_str(),
      [mesh](benchmark::State& s) { TriangleListServices(s, *mesh); });
}

}  // namespace

void RegisterContractionBenchmarks() {
  for (const char* sample : kSamples) {
    RegisterSample(LoadSampleOutline(SamplePath(sample)));
    if (SmokeRun()) break;
  }
}

}  // namespace outline2d::bench
