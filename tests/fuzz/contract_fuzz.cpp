// TriangleListToEdges and ShrinkOutlines on arbitrary meshes and edge models, through the host's
// real polygon services.
#include "fuzz_support.h"
#include "outline2d/contract.h"

using namespace fuzz;

namespace {

// Fuzzer bytes become small meshes or edge models for one of two contract calls, chosen by the
// first value read. Each call must return a well-formed result or abort cleanly, and afterwards no
// polygon block may be live. Values are consumed in a fixed order, so reordering the reads changes
// what a saved input means.
std::vector<Vertex3> Vertices(FuzzedDataProvider& data, int32_t count) {
  std::vector<Vertex3> vertices;
  for (int32_t i = 0; i < count; ++i) vertices.push_back({Coordinate(data), Coordinate(data), 0});
  return vertices;
}

int32_t Index(FuzzedDataProvider& data, int32_t count) {
  // On evenly spread data about one index in 32 can be any int32, negatives included. The rest
  // stay in range, except that a count of 0 yields 0, which no empty array holds.
  if (data.ConsumeIntegralInRange<int>(0, 31) == 0) return data.ConsumeIntegral<int32_t>();
  return data.ConsumeIntegralInRange<int32_t>(0, count > 0 ? count - 1 : 0);
}

void FuzzTriangleList(FuzzedDataProvider& data) {
  const int32_t vertexCount = data.ConsumeIntegralInRange<int32_t>(0, 24);
  HostArray<Vertex3> vertices(Vertices(data, vertexCount));
  HostArray<int32_t> triangles;
  // The count need not be a multiple of three, so incomplete triangles are tried too.
  const int32_t indexCount = data.ConsumeIntegralInRange<int32_t>(0, 40);
  for (int32_t i = 0; i < indexCount; ++i) triangles.data().push_back(Index(data, vertexCount));
  // Declared after the inputs, this scope ends before they are destroyed.
  NoLeakScope noLeaks;
  ReturnsOrAbortsCleanly([&] {
    TriangleOutline outline = TriangleListToEdges(vertices, triangles);
    RequireValidStarts(outline.shapeStarts.span(), outline.edges.size());
    RequireFlags(outline.shapeClosed.span());
    RequireEdgesWithin(outline.edges.span(), outline.vertices.size());
  });
  Require(CountPolygonBlocks().live == 0, "a clip result was not cleaned up");
}

void FuzzShrink(FuzzedDataProvider& data) {
  const int32_t vertexCount = data.ConsumeIntegralInRange<int32_t>(0, 24);
  HostArray<Vertex3> vertices(Vertices(data, vertexCount));
  HostArray<OutlineEdge> edges;
  const int32_t edgeCount = data.ConsumeIntegralInRange<int32_t>(0, 24);
  for (int32_t i = 0; i < edgeCount; ++i) {
    edges.data().push_back({Index(data, vertexCount), Index(data, vertexCount)});
  }
  HostArray<int32_t> starts;
  HostArray<uint8_t> closed;
  const int32_t shapeCount = data.ConsumeIntegralInRange<int32_t>(0, 6);
  for (int32_t i = 0; i < shapeCount; ++i) {
    // Starts may fall one below the first edge or one past the end, and need not be in order.
    starts.data().push_back(data.ConsumeIntegralInRange<int32_t>(-1, edgeCount + 1));
    closed.data().push_back(data.ConsumeIntegral<uint8_t>());
  }
  // Amounts run from -2 to 2 in quarter steps: 3 gives 0.75, which a float holds exactly.
  const float amount = data.ConsumeIntegralInRange<int>(-8, 8) / 4.0f;
  NoLeakScope noLeaks;
  ReturnsOrAbortsCleanly([&] {
    ShrunkOutline shrunk = ShrinkOutlines(vertices, edges, starts, closed, amount);
    RequireValidStarts(shrunk.shapeStarts.span(), shrunk.edges.size());
    RequireEdgesWithin(shrunk.edges.span(), shrunk.vertices.size());
  });
  // The shrunk outline is local to the lambda, so it is already destroyed when the blocks are
  // counted.
  Require(CountPolygonBlocks().live == 0, "a polygon service result was not cleaned up");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  if (data.ConsumeBool()) {
    FuzzTriangleList(data);
  } else {
    FuzzShrink(data);
  }
  return 0;
}
