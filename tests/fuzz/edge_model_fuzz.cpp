// LineListToEdges, FlipOutlineWinding and ScanVertexSharing on arbitrary line lists, shape
// starts (restricted ranges too) and vertex counts; then the mesh routines behind the host's
// validating layer, on whatever edge model the fuzzer makes: what the layer accepts must run.
#include "fuzz_support.h"
#include "outline2d/edges.h"

using namespace fuzz;

namespace {

int32_t SmallOrWild(FuzzedDataProvider& data, int32_t low, int32_t high) {
  if (data.ConsumeIntegralInRange<int>(0, 15) == 0) return data.ConsumeIntegral<int32_t>();
  return data.ConsumeIntegralInRange<int32_t>(low, high);
}

void CheckModel(const EdgeModel& model, std::span<const int32_t> lines) {
  const auto edges = model.edges.span();
  Require(edges.size() == lines.size() / 2, "one edge per line");
  for (size_t i = 0; i < edges.size(); ++i) {
    Require(edges[i].start == lines[2 * i] && edges[i].end == lines[2 * i + 1], "edge = line");
  }
  Require(model.shapeStarts.size() == model.shapeClosed.size(), "starts and flags in step");
  Require(model.shapeStarts.size() >= 1 && model.shapeStarts.span()[0] == 0, "first start 0");
  RequireValidStarts(model.shapeStarts.span(), model.edges.size());
  RequireFlags(model.shapeClosed.span());
}

void FuzzMesh(FuzzedDataProvider& data, HostArray<OutlineEdge>& edges, HostArray<int32_t>& starts) {
  const int32_t vertexCount = data.ConsumeIntegralInRange<int32_t>(0, 24);
  HostArray<Vertex3> vertices;
  for (int32_t i = 0; i < vertexCount; ++i) {
    vertices.data().push_back({Coordinate(data), Coordinate(data), Coordinate(data)});
  }
  const int32_t edgeCount = static_cast<int32_t>(edges.data().size());
  // Output sizes around what the mesh needs, sometimes short.
  const int64_t needed = QuadVertexCount(vertexCount, edgeCount);
  const int64_t slack = data.ConsumeIntegralInRange<int64_t>(-2, 2);
  const size_t meshSize = static_cast<size_t>(std::max<int64_t>(0, needed + slack));
  HostArray<Point2> endpoints{std::vector<Point2>(meshSize, Point2{0, 0})};
  HostArray<QuadVertex> quads{std::vector<QuadVertex>(meshSize)};
  // Starts outside the edge list make the count meaningless; the call refuses them anyway.
  const int64_t indexCount = std::clamp<int64_t>(QuadIndexCount(starts.data(), edgeCount), 0, 4096);
  const int64_t indexSlack = data.ConsumeIntegralInRange<int64_t>(-2, 2);
  HostArray<int32_t> indices{
      std::vector<int32_t>(static_cast<size_t>(std::max<int64_t>(0, indexCount + indexSlack)))};

  if (ReturnsOrAbortsCleanly([&] { PairEdgeEndpoints(vertices, edges, endpoints); })) {
    ReturnsOrAbortsCleanly([&] { BuildQuadVertices(vertices, edges, endpoints, quads); });
  }
  if (ReturnsOrAbortsCleanly([&] { BuildQuadIndices(vertices, edges, starts, indices); })) {
    const int64_t limit = QuadVertexCount(vertexCount, edgeCount);
    for (int64_t k = 0; k < indexCount; ++k) {
      const int32_t index = indices.data()[k];
      // Indices are 16-bit reductions of mesh-vertex numbers (the second pass may add 3).
      Require(index >= 0 && index <= 65538, "index outside the 16-bit range");
      if (limit < 65533) Require(index < limit, "index outside the mesh");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  const int32_t vertexCount = data.ConsumeIntegralInRange<int32_t>(0, 16);
  HostArray<int32_t> lines;
  const int32_t indexCount = data.ConsumeIntegralInRange<int32_t>(0, 48);
  for (int32_t i = 0; i < indexCount; ++i) {
    lines.data().push_back(SmallOrWild(data, 0, vertexCount > 0 ? vertexCount - 1 : 0));
  }

  NoLeakScope noLeaks;
  EdgeModel model;
  Require(ReturnsOrAbortsCleanly([&] { model = LineListToEdges(lines); }),
          "LineListToEdges cannot fail outside a job");
  CheckModel(model, lines.data());

  // Arbitrary shape starts over a copy of the edges, sometimes with a restricted range.
  HostArray<OutlineEdge> edges(model.edges.vector());
  HostArray<int32_t> starts;
  const int32_t edgeCount = static_cast<int32_t>(edges.data().size());
  const int32_t startCount = data.ConsumeIntegralInRange<int32_t>(0, 6);
  for (int32_t i = 0; i < startCount; ++i) {
    starts.data().push_back(SmallOrWild(data, -1, edgeCount + 1));
  }
  if (data.ConsumeIntegralInRange<int>(0, 7) == 0 && edgeCount > 0) {
    const int32_t at = data.ConsumeIntegralInRange<int32_t>(0, edgeCount - 1);
    edges.Restrict(at, at);
  }
  const std::vector<OutlineEdge> before = edges.data();
  const bool startsInOrder = std::is_sorted(
      starts.data().begin(),
      std::find_if(starts.data().begin(), starts.data().end(), [](int32_t s) { return s < 0; }));
  if (ReturnsOrAbortsCleanly([&] { FlipOutlineWinding(starts, edges); }) && startsInOrder) {
    // Over shapes that do not overlap, the flip is its own inverse.
    Require(ReturnsOrAbortsCleanly([&] { FlipOutlineWinding(starts, edges); }), "second flip");
    const auto same = [](const OutlineEdge& a, const OutlineEdge& b) {
      return a.start == b.start && a.end == b.end;
    };
    Require(
        std::equal(before.begin(), before.end(), edges.data().begin(), edges.data().end(), same),
        "flipping twice does not restore the edges");
  }

  // A count the plan array can really take: negative ones fail, large ones only cost memory.
  const int32_t scanCount = data.ConsumeBool()
                                ? data.ConsumeIntegralInRange<int32_t>(-3, vertexCount)
                                : data.ConsumeIntegralInRange<int32_t>(INT32_MIN, 4096);
  ReturnsOrAbortsCleanly([&] {
    VertexSharing sharing = ScanVertexSharing(edges, scanCount);
    int32_t next = 0;
    for (const VertexShare& share : sharing.shares.span()) {
      if (share.useCount > 0) {
        Require(share.firstSlot == next, "slots do not tile");
        next += share.useCount;
      } else {
        Require(share.firstSlot == -1, "unused vertex with a slot");
      }
    }
    Require(next == sharing.slotCount, "slot count");
  });

  HostArray<OutlineEdge> unrestricted(before);
  FuzzMesh(data, unrestricted, starts);
  return 0;
}
