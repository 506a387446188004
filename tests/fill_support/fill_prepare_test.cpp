// The library's preparation of the fill problem, linked with the fake host: what each step makes
// of the problems it is for, and, followed by the tessellator as FillInterior runs them, that
// points no edge uses change nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fake_host.h"
#include "fill/driver.h"
#include "fill/prepare.h"
#include "fill_arrays.h"

namespace {

using namespace outline2d;
using fake_host::RunInFrame;
using fill_test::Coordinates;
using fill_test::Flat;
using fill_test::Loop;
using fill_test::Make;
using fill_test::Read;
using ::testing::ElementsAre;

// Prepares the problem in a frame of its own and hands it to `use` (with the given arrays), then
// disposes of it; returns the failure's type and message, or "" when nothing failed. What a
// failed run left is freed.
template <typename Use>
std::string WithPrepared(const std::vector<Point2>& points, const std::vector<OutlineEdge>& edges,
                         Use use) {
  fake_host::Reset();
  NativeArray p = Make(points), e = Make(edges);
  const fake_host::Failure failure = RunInFrame([&] {
    FillProblem problem = PrepareFillProblem(p, e, kAllocatorPersistent);
    use(problem, p, e);
    DisposeFillProblem(&problem);
  });
  if (failure.typeName.empty()) {
    DisposeArray(&p);
    DisposeArray(&e);
    EXPECT_EQ(fake_host::S().liveBlocks, 0) << "blocks left behind";
  }
  fake_host::Reset();
  return failure.typeName.empty() ? "" : failure.typeName + ": " + failure.message;
}

// What FillInterior appends: the fill's indices and vertices, or the failure it raises.
struct Filled {
  std::string failure;
  std::vector<int32_t> indices;
  std::vector<Point2> vertices;
};

Filled PrepareAndFill(const std::vector<Point2>& points, const std::vector<OutlineEdge>& edges) {
  Filled out;
  out.failure = WithPrepared(points, edges, [&](const FillProblem& problem, auto&, auto&) {
    NativeArray indices{};
    const TessOutput fill = Tessellate(kAllocatorPersistent, TessRules{true, true},
                                       problem.tessPoints, problem.edges, &indices);
    out.indices = Read<int32_t>(indices, fill.indexCount);
    out.vertices = Read<Point2>(problem.points, fill.vertexCount);
    DisposeIfPresent(&indices);
  });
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

// --- the steps, as PrepareFillProblem runs them -----------------------------------------------

// What PrepareFillProblem hands the tessellator, copied out.
struct Prepared {
  bool ownsPoints = false, ownsEdges = false, translated = false;
  std::vector<Point2> points, tessPoints;
  std::vector<OutlineEdge> edges;
};

Prepared Prepare(const std::vector<Point2>& points, const std::vector<OutlineEdge>& edges) {
  Prepared result;
  const std::string failure = WithPrepared(
      points, edges, [&](const FillProblem& problem, const NativeArray& p, const NativeArray& e) {
        result.ownsPoints = problem.ownsPoints;
        result.ownsEdges = problem.ownsEdges;
        result.translated = problem.translated;
        // Borrowed arrays are the given ones themselves.
        EXPECT_EQ(problem.points.buffer == p.buffer, !problem.ownsPoints);
        EXPECT_EQ(problem.edges.buffer == e.buffer, !problem.ownsEdges);
        EXPECT_EQ(problem.tessPoints.buffer == problem.points.buffer, !problem.translated);
        result.points = Read<Point2>(problem.points, problem.points.length);
        result.tessPoints = Read<Point2>(problem.tessPoints, problem.tessPoints.length);
        result.edges = Read<OutlineEdge>(problem.edges, problem.edges.length);
      });
  EXPECT_EQ(failure, "");
  return result;
}

bool Unchanged(const Prepared& p) {
  return !p.ownsPoints && !p.ownsEdges && !p.translated;
}

TEST(FillPreparation, CoincidentPointsMergeIntoTheirFirstOccurrence) {
  // A square whose fifth vertex repeats the first.
  Prepared m = Prepare({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, Loop(0, 5));
  ASSERT_TRUE(m.ownsPoints && m.ownsEdges);
  EXPECT_FALSE(m.translated);
  EXPECT_THAT(Coordinates(m.points), ElementsAre(0, 0, 1, 0, 1, 1, 0, 1));
  EXPECT_THAT(Flat(m.edges), ElementsAre(0, 1, 1, 2, 2, 3, 3, 0));  // 4-0 dropped
  // -0.0 and 0.0 are one position; NaN never equals anything.
  const float nan = std::nanf("");
  m = Prepare({{nan, 0}, {0, 0}, {nan, 0}, {-0.0f, 0}, {2, 2}}, {{0, 1}, {1, 2}, {2, 4}, {4, 3}});
  ASSERT_TRUE(m.ownsPoints);
  EXPECT_EQ(m.points.size(), 4u);
  EXPECT_THAT(Flat(m.edges), ElementsAre(0, 1, 1, 2, 2, 3, 3, 1));
  EXPECT_TRUE(Unchanged(Prepare({{0, 0}, {1, 0}, {0, 1}}, Loop(0, 3))));
}

TEST(FillPreparation, EdgesSplitAtPointsOnThemAndOverlapsCancel) {
  // Point 3 lies on edge 0-1; the pieces follow the edge.
  Prepared s = Prepare({{0, 0}, {4, 0}, {2, 3}, {1, 0}, {3, 0}}, {{0, 1}, {1, 2}, {2, 0}, {3, 4}});
  ASSERT_TRUE(s.ownsEdges);
  // 0-1 becomes 0-3, 3-4, 4-1; the separate 3-4 edge cancels its piece.
  EXPECT_THAT(Flat(s.edges), ElementsAre(0, 3, 4, 1, 1, 2, 2, 0));
  EXPECT_EQ(s.points.size(), 5u);
  // A repeated edge occurring three times stays once, twice cancels, and points left without
  // edges are dropped.
  s = Prepare({{0, 0}, {1, 0}, {0, 1}, {5, 5}, {6, 5}},
              {{0, 1}, {1, 2}, {2, 0}, {1, 0}, {0, 1}, {3, 4}, {4, 3}});
  ASSERT_TRUE(s.ownsEdges);
  EXPECT_THAT(Flat(s.edges), ElementsAre(0, 1, 1, 2, 2, 0));
  EXPECT_EQ(s.points.size(), 3u);
  // Points off the edges, or beyond their ends on the same line, change nothing.
  EXPECT_TRUE(
      Unchanged(Prepare({{0, 0}, {2, 0}, {1, 1}, {3, 0}}, {{0, 1}, {1, 2}, {2, 0}, {3, 3}})));
  // Vertical edges split along y.
  s = Prepare({{0, 0}, {0, 4}, {-1, 2}, {0, 3}, {0, 1}}, {{0, 1}, {1, 2}, {2, 0}, {3, 4}});
  ASSERT_TRUE(s.ownsEdges);
  EXPECT_THAT(Flat(s.edges), ElementsAre(0, 4, 3, 1, 1, 2, 2, 0));
}

TEST(FillPreparation, LongEdgesSplitAtPointsInEveryColumnTheyCross) {
  // A long diagonal 0-1 crossing many grid columns, beside small triangles along it, some with a
  // vertex on it; a stretch without triangles leaves columns that hold no point near it.
  std::vector<Point2> points = {{0, 0}, {64, 64}, {0, 64}};
  std::vector<OutlineEdge> edges = {{0, 1}, {1, 2}, {2, 0}};
  std::vector<int32_t> onDiagonal;
  for (int32_t j = 0; j < 30; ++j) {
    if (j >= 10 && j < 20) continue;
    const float x = 2.0f * j + 1, y = j % 3 == 0 ? x : x + 0.75f;
    const int32_t first = static_cast<int32_t>(points.size());
    if (x == y) onDiagonal.push_back(first);
    points.insert(points.end(), {{x, y}, {x + 0.5f, y}, {x, y + 0.25f}});
    edges.insert(edges.end(), {{first, first + 1}, {first + 1, first + 2}, {first + 2, first}});
  }
  const Prepared s = Prepare(points, edges);
  ASSERT_TRUE(s.ownsEdges);
  EXPECT_EQ(s.points.size(), points.size());
  // 0-1 becomes its pieces in order along it; the other edges follow as they were.
  std::vector<int32_t> expected = {0};
  for (int32_t at : onDiagonal) expected.insert(expected.end(), {at, at});
  expected.push_back(1);
  for (size_t e = 1; e < edges.size(); ++e)
    expected.insert(expected.end(), {edges[e].start, edges[e].end});
  EXPECT_EQ(Flat(s.edges), expected);
}

TEST(FillPreparation, FarPointsAreMovedToTheOriginInDouble) {
  Prepared c = Prepare({{1000, 1000}, {1001, 1000}, {1001, 1001}}, Loop(0, 3));
  ASSERT_TRUE(c.translated);
  EXPECT_FALSE(c.ownsPoints || c.ownsEdges);
  EXPECT_THAT(Coordinates(c.tessPoints), ElementsAre(-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f));
  EXPECT_THAT(Coordinates(c.points), ElementsAre(1000, 1000, 1001, 1000, 1001, 1001));
  EXPECT_FALSE(Prepare({{0, 0}, {1, 0}, {1, 1}}, Loop(0, 3)).translated);
  EXPECT_FALSE(Prepare({{100, 0}, {102, 0}, {102, 2}}, Loop(0, 3)).translated);  // 101 < 128 * 1
  EXPECT_TRUE(Prepare({{100, 0}, {101, 0}, {101, 1}}, Loop(0, 3)).translated);  // 100.5 > 128 * 0.5
  // Coincident points merge into one; a single point off the origin is moved, one at it is not.
  c = Prepare({{5, 5}, {5, 5}, {5, 5}}, Loop(0, 3));
  EXPECT_TRUE(c.translated);
  EXPECT_THAT(Coordinates(c.tessPoints), ElementsAre(0, 0));
  EXPECT_FALSE(Prepare({{0, 0}, {0, 0}, {0, 0}}, Loop(0, 3)).translated);
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(Unchanged(Prepare({{1000, 1000}, {1001, inf}}, {{0, 1}})));
}

}  // namespace
