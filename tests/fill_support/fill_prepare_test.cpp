// The library's preparation of the fill problem, linked with the fake host and followed by the
// tessellator as FillInterior runs them: points that no edge uses must change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_host.h"
#include "fill/prepare.h"

namespace {

using namespace outline2d;
using fake_host::RunInFrame;

template <typename T>
NativeArray Make(const std::vector<T>& values) {
  NativeArray array =
      CreateArrayOf<T>(static_cast<int32_t>(values.size()), kAllocatorPersistent, kCleared);
  if (!values.empty()) std::memcpy(array.buffer, values.data(), values.size() * sizeof(T));
  return array;
}

template <typename T>
std::vector<T> Read(const NativeArray& array, int32_t count) {
  const T* p = static_cast<const T*>(array.buffer);
  return count <= 0 ? std::vector<T>{} : std::vector<T>(p, p + count);
}

// What FillInterior appends: the fill's indices and vertices, or the failure it raises.
struct Filled {
  std::string failure;
  std::vector<int32_t> indices;
  std::vector<Point2> vertices;
};

Filled PrepareAndFill(const std::vector<Point2>& points, const std::vector<OutlineEdge>& edges) {
  fake_host::Reset();
  NativeArray p = Make(points), e = Make(edges);
  Filled out;
  const fake_host::Failure failure = RunInFrame([&] {
    FillProblem problem = PrepareFillProblem(p, e, kAllocatorPersistent);
    NativeArray indices{};
    const TessOutput fill = Tessellate(kAllocatorPersistent, TessRules{true, true},
                                       problem.tessPoints, problem.edges, &indices);
    out.indices = Read<int32_t>(indices, fill.indexCount);
    out.vertices = Read<Point2>(problem.points, fill.vertexCount);
    DisposeIfPresent(&indices);
    DisposeFillProblem(&problem);
  });
  out.failure = failure.typeName + ": " + failure.message;
  if (failure.typeName.empty()) out.failure.clear();
  fake_host::Reset();  // frees what a failed run left
  return out;
}

// Without the points that no edge uses, the rest renumbered in order.
void DropUnused(const std::vector<Point2>& points, const std::vector<OutlineEdge>& edges,
                std::vector<Point2>* keptPoints, std::vector<OutlineEdge>* keptEdges) {
  std::vector<int32_t> number(points.size(), -1);
  for (const OutlineEdge& e : edges) number[e.start] = number[e.end] = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (number[i] < 0) continue;
    number[i] = static_cast<int32_t>(keptPoints->size());
    keptPoints->push_back(points[i]);
  }
  for (const OutlineEdge& e : edges) keptEdges->push_back({number[e.start], number[e.end]});
}

// FillInterior's point list has one entry per edge, at the edge's start vertex: edges that share
// a start leave entries that no edge uses, cleared to (0, 0). The fill must come out as for the
// same problem without them, fill or failure.
TEST(FillPreparation, PointsNoEdgeUsesChangeNothing) {
  const struct {
    const char* name;
    std::vector<Point2> points;  // as FillInterior gathers them
    std::vector<OutlineEdge> edges;
    bool fills;  // else fails
  } cases[] = {
      // Without point 7 at the origin, inside the first square, the fill has 4 triangles.
      {"two squares sharing a corner",
       {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-3, -1}, {-3, -3}, {-1, -3}, {0, 0}},
       {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 6}, {6, 5}, {5, 4}, {4, 0}},
       true},
      // Three points hold one triangle, whose three sides are fewer than the four distinct
      // constraints (the zero-length edge is one): the tessellator refuses that. A loose point
      // at the origin would give it the room.
      {"a triangle with a zero-length edge at a corner",
       {{1, 1}, {3, 1}, {2, 3}, {0, 0}},
       {{0, 1}, {1, 2}, {2, 0}, {2, 2}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Point2> keptPoints;
    std::vector<OutlineEdge> keptEdges;
    DropUnused(c.points, c.edges, &keptPoints, &keptEdges);
    ASSERT_LT(keptPoints.size(), c.points.size());
    const Filled expected = PrepareAndFill(keptPoints, keptEdges);
    ASSERT_EQ(expected.failure.empty(), c.fills) << expected.failure;
    ASSERT_EQ(expected.indices.empty(), !c.fills);
    const Filled filled = PrepareAndFill(c.points, c.edges);
    EXPECT_EQ(filled.failure, expected.failure);
    EXPECT_EQ(filled.indices, expected.indices);
    EXPECT_TRUE(
        filled.vertices.size() == expected.vertices.size() &&
        (filled.vertices.empty() || std::memcmp(filled.vertices.data(), expected.vertices.data(),
                                                filled.vertices.size() * sizeof(Point2)) == 0))
        << filled.vertices.size() << " vertices, not " << expected.vertices.size();
  }
}

}  // namespace
