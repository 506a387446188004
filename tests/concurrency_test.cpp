// Sixteen threads call every routine at once on shared read-only inputs, each with outputs of
// its own, and every result must equal the single-threaded one. Built and run under
// ThreadSanitizer too.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "outline2d/contract.h"
#include "outline2d/fill.h"
#include "outline2d/host.h"

using namespace outline2d::host;

namespace {

// Shared inputs: a square with a square hole, as a line list over eight vertices, and a small
// triangle mesh.
struct Inputs {
  // Vertices 0 to 3 run counter-clockwise round a square of side 8, and 4 to 7 clockwise round a
  // hole of side 4.
  HostArray<Vertex3> vertices{{0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0},
                              {2, 2, 0}, {2, 6, 0}, {6, 6, 0}, {6, 2, 0}};
  HostArray<int32_t> lines{0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4};
  // The first two triangles cover the outer square and the third lies within it, so it adds no
  // area to the union.
  HostArray<int32_t> triangles{0, 1, 2, 0, 2, 3, 4, 5, 6};
  // The second start lies past the eight edges, which makes the flip at the end of each pass fail.
  HostArray<int32_t> badStarts{0, 99};
};

// Everything one pass produces, as bytes, so that passes compare exactly.
struct Results {
  std::vector<uint8_t> bytes;
  std::vector<std::string> failures;

  template <typename T>
  void Add(std::span<const T> values) {
    // Values are compared by their bytes, so two floats match only when they are bit for bit the
    // same.
    const auto* p = reinterpret_cast<const uint8_t*>(values.data());
    bytes.insert(bytes.end(), p, p + values.size_bytes());
  }
  template <typename T>
  void Add(const T& value) {
    Add(std::span<const T>(&value, 1));
  }
  bool operator==(const Results&) const = default;
};

Results RunEveryRoutine(Inputs& in) {
  Host& host = Host::Instance();
  const Exports& x = host.exports();
  Results r;

  ResultArray<OutlineEdge> edges;
  ResultArray<int32_t> starts;
  ResultArray<uint8_t> closed;
  host.Invoke([&] { x.lineListToEdges(in.lines.get(), edges.out(), starts.out(), closed.out()); });
  r.Add(edges.span());
  r.Add(starts.span());
  r.Add(closed.span());

  // Outputs of this thread's own, built from the shared result.
  HostArray<OutlineEdge> flipped(edges.vector());
  HostArray<int32_t> shapeStarts(starts.vector());
  HostArray<uint8_t> shapeClosed(closed.vector());
  // Flips in place. The later routines work from `flipped`, while `edges` keeps the first order
  // and seeds `scratch`.
  host.Invoke([&] { x.flipOutlineWinding(shapeStarts.get(), flipped.get()); });
  r.Add(std::span<const OutlineEdge>(flipped.data()));

  // Set beforehand so that the bytes added below are defined whatever the routine writes.
  uint8_t anyShared = 9;
  int32_t slotCount = -9;
  ResultArray<std::array<int32_t, 4>> shares;
  host.Invoke([&] {
    x.scanVertexSharing(nullptr, flipped.get(), 8, &anyShared, &slotCount, shares.out());
  });
  r.Add(anyShared);
  r.Add(slotCount);
  r.Add(shares.span());

  // Room for the eight input vertices and four more per edge: eight edges give 8 + 32 = 40.
  const int32_t meshCount = 8 + 4 * static_cast<int32_t>(flipped.data().size());
  HostArray<Point2> endpoints{std::vector<Point2>(meshCount, Point2{0, 0})};
  HostArray<outline2d::QuadVertex> quads{std::vector<outline2d::QuadVertex>(meshCount)};
  HostArray<int32_t> quadIndices{std::vector<int32_t>(9 * flipped.data().size())};
  host.Invoke([&] {
    // The order matters: `endpoints` is filled here and read by the next call, and the quads and
    // indices then go into FillInterior.
    x.pairEdgeEndpoints(in.vertices.get(), flipped.get(), nullptr, nullptr, endpoints.get());
    x.buildQuadVertices(in.vertices.get(), flipped.get(), endpoints.get(), quads.get());
    x.buildQuadIndices(in.vertices.get(), flipped.get(), shapeStarts.get(), nullptr,
                       quadIndices.get());
  });
  r.Add(std::span<const Point2>(endpoints.data()));
  r.Add(std::span<const outline2d::QuadVertex>(quads.data()));
  r.Add(std::span<const int32_t>(quadIndices.data()));

  FillResult fill = FillInterior(quads, quadIndices, flipped);
  r.Add(fill.vertices.span());
  r.Add(fill.indices.span());
  r.Add(fill.fillStart);
  r.Add(fill.fillCount);

  TriangleOutline outline = TriangleListToEdges(in.vertices, in.triangles);
  r.Add(outline.vertices.span());
  r.Add(outline.edges.span());
  r.Add(outline.shapeStarts.span());

  ShrunkOutline shrunk = ShrinkOutlines(in.vertices, flipped, shapeStarts, shapeClosed, 0.5f);
  r.Add(shrunk.vertices.span());
  r.Add(shrunk.edges.span());
  r.Add(shrunk.shapeStarts.span());

  r.Add(MeasureBounds(in.vertices));

  // A failure on this thread must not disturb the others' frame chains.
  HostArray<OutlineEdge> scratch(edges.vector());
  try {
    host.Invoke([&] { x.flipOutlineWinding(in.badStarts.get(), scratch.get()); });
  } catch (const AbortError& e) {
    // The text counts towards the comparison, so a message mixed up with another thread's would
    // show as a mismatch.
    r.failures.push_back(e.typeName() + ": " + e.message());
  }
  if (Host::FrameHead() != nullptr) r.failures.push_back("frame chain not empty");
  return r;
}

TEST(Concurrency, SixteenThreadsGetTheSingleThreadedResults) {
  Inputs inputs;
  const Results expected = RunEveryRoutine(inputs);
  // The one entry is the abort from `badStarts`. None would mean the bad start was accepted, two
  // that the frame chain was left in place after the abort.
  ASSERT_EQ(expected.failures.size(), 1u);
  ASSERT_FALSE(expected.bytes.empty());
  // Counted after the first pass, so that anything that pass set up once and kept does not look
  // like a leak.
  const int64_t liveBefore = Host::Instance().Stats().liveBlocks;

  constexpr int kThreads = 16;
  // Each thread writes only its own element and the main thread reads them after the joins, so no
  // lock is needed.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int pass = 0; pass < 8; ++pass) {
        if (!(RunEveryRoutine(inputs) == expected)) mismatches[t] += 1;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  EXPECT_EQ(Host::Instance().Stats().liveBlocks, liveBefore);
}

}  // namespace
