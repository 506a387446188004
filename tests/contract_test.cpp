// TriangleListToEdges and ShrinkOutlines through the real library and the host's polygon
// services: the layouts of the results, the geometry the services make, the requests they
// receive, the safe handling of bad input, and that every service block is handed back.
#include "outline2d/contract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "outline2d/edges.h"

namespace outline2d {
// Found by argument lookup, for the matchers.
bool operator==(const OutlineEdge& a, const OutlineEdge& b) {
  // Exact and directed: {0, 1} and {1, 0} are different edges.
  return a.start == b.start && a.end == b.end;
}
// Lets a failed match print edges as (start,end) instead of raw bytes.
void PrintTo(const OutlineEdge& e, std::ostream* out) {
  *out << "(" << e.start << "," << e.end << ")";
}
}  // namespace outline2d

using namespace outline2d::host;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// One scaling step of the services.
constexpr float kStep = 1.0f / 65536.0f;

struct Box {
  float minX, minY, maxX, maxY;
};

// Vertices [start, start + count) of a result.
std::vector<Vertex3> ShapeVertices(std::span<const Vertex3> vertices, int32_t start,
                                   int32_t count) {
  // Copies the range without checking it; start + count must not pass the end of the vertices.
  return {vertices.begin() + start, vertices.begin() + start + count};
}

Box BoxOf(const std::vector<Vertex3>& points) {
  // Starts inside out, so the first point sets all four sides. With no points it stays infinite
  // and fails any ExpectBox.
  Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const Vertex3& p : points) {
    box.minX = std::min(box.minX, p.x);
    box.minY = std::min(box.minY, p.y);
    box.maxX = std::max(box.maxX, p.x);
    box.maxY = std::max(box.maxY, p.y);
  }
  return box;
}

// A tolerance of 0 demands exact values. That holds where all coordinates are multiples of
// 1/65536, such as 0.5, and so survive the scaling to integers.
void ExpectBox(const Box& box, float minX, float minY, float maxX, float maxY, float tolerance) {
  EXPECT_NEAR(box.minX, minX, tolerance);
  EXPECT_NEAR(box.minY, minY, tolerance);
  EXPECT_NEAR(box.maxX, maxX, tolerance);
  EXPECT_NEAR(box.maxY, maxY, tolerance);
}

// Twice the area as a sum of cross products over the closed loop, in double so that the products
// of floats stay exact. Counter-clockwise is positive.
double SignedArea(const std::vector<Vertex3>& loop) {
  double twice = 0.0;
  for (size_t i = 0; i < loop.size(); ++i) {
    const Vertex3& a = loop[i];
    const Vertex3& b = loop[(i + 1) % loop.size()];
    twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return twice / 2.0;
}

// The corners as a sorted list, so that loops can be compared whatever corner they start at.
std::vector<std::pair<float, float>> CornerSet(const std::vector<Vertex3>& points) {
  // Drops z, the starting corner and the direction of the loop. The coordinates themselves are
  // compared exactly.
  std::vector<std::pair<float, float>> corners;
  for (const Vertex3& p : points) corners.emplace_back(p.x, p.y);
  std::sort(corners.begin(), corners.end());
  return corners;
}

// Keeps the entries that begin with "Clipper", which covers both the clipper and the offsetter, in
// the order of the calls.
std::vector<std::string> PolygonEntries(const std::vector<std::string>& trace) {
  std::vector<std::string> entries;
  for (const std::string& e : trace) {
    if (e.rfind("Clipper", 0) == 0) entries.push_back(e);
  }
  return entries;
}

// Square of side `side` with its lower left corner at (x, y), counter-clockwise.
std::vector<Vertex3> Square(float x, float y, float side) {
  return {{x, y, 0}, {x + side, y, 0}, {x + side, y + side, 0}, {x, y + side, 0}};
}

// Every test checks the host's bookkeeping afterwards: the services' blocks have all been
// cleaned up (once: a second clean-up would count as stray), and only the caller's outputs
// are alive in the tracker.
class Contract : public ::testing::Test {
 protected:
  // Both counters run on between tests, so only the difference counts. Taking the requests here
  // discards those of earlier tests, which lets a test expect exactly one of its own.
  void SetUp() override {
    blocksBefore_ = Host::Instance().Stats().liveBlocks;
    strayBefore_ = CountPolygonBlocks().strayCleanups;
    TakePolygonRequests();
  }

  // `outputs` is the number of result arrays the test still holds: four for a TriangleOutline,
  // three for a ShrunkOutline. The input arrays are not part of it, though they are usually alive
  // as well.
  void ExpectOnlyOutputsAlive(int64_t outputs) {
    EXPECT_EQ(CountPolygonBlocks().live, 0);
    EXPECT_EQ(CountPolygonBlocks().strayCleanups, strayBefore_);
    EXPECT_EQ(Host::Instance().Stats().liveBlocks, blocksBefore_ + outputs)
        << Host::Instance().LeakReport();
  }

  // Runs once the locals of the test body are destroyed, so by now the result arrays must have
  // been freed too.
  void TearDown() override { ExpectOnlyOutputsAlive(0); }

 private:
  int64_t blocksBefore_ = 0;
  int64_t strayBefore_ = 0;
};

// ---- TriangleListToEdges ----------------------------------------------------------------

TEST_F(Contract, OneTriangleIsOneClosedShapeOverTheClippersCorners) {
  // The z values differ from zero so that the check below can show they are dropped.
  HostArray<Vertex3> vertices({{0, 0, 5}, {1, 0, 7}, {0, 1, -3}});
  HostArray<int32_t> triangles({0, 1, 2});
  Host::StartTrace();
  TriangleOutline outline = TriangleListToEdges(vertices, triangles);
  const std::vector<std::string> trace = Host::StopTrace();
  ExpectOnlyOutputsAlive(4);

  EXPECT_THAT(outline.shapeStarts.vector(), ElementsAre(0));
  EXPECT_THAT(outline.shapeClosed.vector(), ElementsAre(1));
  // Edge i ends at vertex i, so the edge that closes the triangle, from 2 back to 0, comes first.
  EXPECT_THAT(outline.edges.vector(),
              ElementsAre(OutlineEdge{2, 0}, OutlineEdge{0, 1}, OutlineEdge{1, 2}));
  const std::vector<Vertex3> corners = outline.vertices.vector();
  EXPECT_THAT(CornerSet(corners),
              ElementsAre(std::pair(0.0f, 0.0f), std::pair(0.0f, 1.0f), std::pair(1.0f, 0.0f)));
  for (const Vertex3& v : corners) EXPECT_EQ(v.z, 0.0f);
  // The numbers are 3 points, 1 path, the precision and the flag, which is 0 here: the winding of
  // a triangle does not matter.
  EXPECT_THAT(PolygonEntries(trace), ElementsAre("Clipper2D::Internal_Execute_Injected 3 1 65536 0",
                                                 "Clipper2D::Internal_Execute_Cleanup"));
}

TEST_F(Contract, TriangleScratchAndResultsAreCreatedInOrder) {
  HostArray<Vertex3> vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  HostArray<int32_t> triangles({0, 1, 2});
  Host::StartTrace();
  TriangleOutline outline = TriangleListToEdges(vertices, triangles);
  std::vector<std::string> calls;
  // Other entries of the trace are left out, so only allocations, frees and polygon calls have
  // their order fixed.
  for (const std::string& e : Host::StopTrace()) {
    if (e.rfind("MallocTracked", 0) == 0 || e.rfind("FreeTracked", 0) == 0 ||
        e.rfind("Clipper", 0) == 0) {
      calls.push_back(e);
    }
  }
  // The first number of a MallocTracked entry is the size in bytes. Three points of 8 bytes give
  // 24, one path size 4 and one parameter entry 8. Among the outputs, three vertices of 12 bytes
  // give 36, three edges of 8 give 24, and the single shape has a 4-byte start and a 1-byte flag.
  EXPECT_THAT(calls, ElementsAre(
                         // points, path sizes, path parameters
                         "MallocTracked 24 4 4", "MallocTracked 4 4 4", "MallocTracked 8 4 4",
                         // the clipper's 16-byte block, then the request
                         "MallocTracked 16 8 4", "Clipper2D::Internal_Execute_Injected 3 1 65536 0",
                         // the result: path sizes before points, then the hand-back
                         "MallocTracked 4 4 4", "MallocTracked 24 4 4",
                         "Clipper2D::Internal_Execute_Cleanup",
                         // scratch freed
                         "FreeTracked 4", "FreeTracked 4", "FreeTracked 4",
                         // vertices, edges, starts, closed flags
                         "MallocTracked 36 4 4", "MallocTracked 24 4 4", "MallocTracked 4 4 4",
                         "MallocTracked 1 1 4",
                         // the clip result's points, sizes and block
                         "FreeTracked 4", "FreeTracked 4", "FreeTracked 4"));
  ExpectOnlyOutputsAlive(4);
}

// `starts` and `shapes` describe the same outlines. The corners within a shape and the shapes
// themselves are listed in sorted order, because the results are sorted before they are compared.
struct TriangleCase {
  const char* name;
  std::vector<Vertex3> vertices;
  std::vector<int32_t> triangles;
  std::vector<int32_t> starts;  // expected
  std::vector<std::vector<std::pair<float, float>>> shapes;
};

TEST_F(Contract, TriangleListsGiveTheOutlinesTheyCover) {
  const std::vector<Vertex3> square = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  const std::vector<std::pair<float, float>> squareCorners = {{0, 0}, {0, 2}, {2, 0}, {2, 2}};
  // The disjoint case gives its second triangle backwards and the last case covers one triangle
  // twice with opposite windings. Neither may open a hole or cancel any area.
  const TriangleCase cases[] = {
      {"square of two counter-clockwise triangles",
       square,
       {0, 1, 2, 0, 2, 3},
       {0},
       {squareCorners}},
      {"square of triangles of either winding", square, {0, 1, 2, 0, 3, 2}, {0}, {squareCorners}},
      {"two disjoint triangles",
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 0}, {6, 5, 0}, {5, 6, 0}},
       {0, 1, 2, 5, 4, 3},
       {0, 3},
       {{{0, 0}, {0, 1}, {1, 0}}, {{5, 5}, {5, 6}, {6, 5}}}},
      {"overlapping triangles of opposite winding",
       square,
       {0, 1, 2, 2, 1, 0, 0, 2, 3},
       {0},
       {squareCorners}},
  };
  for (const TriangleCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostArray<Vertex3> vertices(c.vertices);
    HostArray<int32_t> triangles(c.triangles);
    TriangleOutline outline = TriangleListToEdges(vertices, triangles);
    ASSERT_THAT(outline.shapeStarts.vector(), ElementsAreArray(c.starts));
    EXPECT_THAT(outline.shapeClosed.vector(),
                ElementsAreArray(std::vector<uint8_t>(c.starts.size(), 1)));
    const auto all = outline.vertices.span();
    const std::vector<OutlineEdge> edges = outline.edges.vector();
    // The clipper returns the outlines in an order of its own.
    std::vector<std::vector<std::pair<float, float>>> shapes;
    for (size_t s = 0; s < c.starts.size(); ++s) {
      const int32_t a = c.starts[s];
      // Takes the size of the expected shape s for the returned shape s, though their order may
      // differ. This works only while all the shapes of a case have equally many corners, as the
      // two triangles do.
      const int32_t m = static_cast<int32_t>(c.shapes[s].size());
      shapes.push_back(CornerSet(ShapeVertices(all, a, m)));
      // Edge i ends at vertex i; the first edge comes back from the shape's last vertex.
      for (int32_t i = a; i < a + m; ++i) {
        // For a shape at 3 with three vertices the edges are 5 to 3, 3 to 4 and 4 to 5.
        EXPECT_EQ(edges[i], (OutlineEdge{i == a ? a + m - 1 : i - 1, i}));
      }
    }
    std::sort(shapes.begin(), shapes.end());
    EXPECT_THAT(shapes, ElementsAreArray(c.shapes));
  }
}

TEST_F(Contract, SevenIndicesHandSevenPointsWithTheLastAtTheOrigin) {
  HostArray<Vertex3> vertices({{1, 1, 0}, {2, 1, 0}, {1, 2, 0}, {4, 4, 0}, {5, 4, 0}, {4, 5, 0}});
  // Seven indices make two whole triangles and one left over. The leftover 99 lies far outside the
  // six vertices, yet it must not fail the call, as it belongs to no triangle.
  HostArray<int32_t> triangles({0, 1, 2, 3, 4, 5, 99});
  Host::StartTrace();
  TriangleOutline outline = TriangleListToEdges(vertices, triangles);
  const std::vector<std::string> trace = Host::StopTrace();
  const std::vector<PolygonRequest> requests = TakePolygonRequests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(requests[0].points.size(), 7u);
  EXPECT_EQ(requests[0].points[6].x, 0.0f);
  EXPECT_EQ(requests[0].points[6].y, 0.0f);
  // Point 3 is the first corner of the second triangle, so the points follow the order of the
  // index list.
  EXPECT_EQ(requests[0].points[3].x, 4.0f);
  EXPECT_THAT(requests[0].pathSizes, ElementsAre(3, 3));
  for (const outline2d::PathParams& p : requests[0].pathParams) {
    EXPECT_EQ(p.clip.role, 0);
    EXPECT_EQ(p.clip.closed, 1);
  }
  // Seven points but two paths: the sizes add up to six, and the clipper leaves the point at the
  // origin unread.
  EXPECT_EQ(PolygonEntries(trace)[0], "Clipper2D::Internal_Execute_Injected 7 2 65536 0");
  EXPECT_THAT(outline.shapeStarts.vector(), ElementsAre(0, 3));
}

TEST_F(Contract, TooFewIndicesGiveFourEmptyOutputs) {
  // An empty list and one that falls short of a triangle. The point count sent is still the number
  // of indices, with zero paths.
  for (const std::vector<int32_t>& list : {std::vector<int32_t>{}, std::vector<int32_t>{0, 1}}) {
    HostArray<Vertex3> vertices({{0, 0, 0}, {1, 0, 0}});
    HostArray<int32_t> triangles(list);
    Host::StartTrace();
    TriangleOutline outline = TriangleListToEdges(vertices, triangles);
    const std::vector<std::string> trace = Host::StopTrace();
    // Nothing came back, so there is nothing to clean up.
    EXPECT_THAT(PolygonEntries(trace), ElementsAre("Clipper2D::Internal_Execute_Injected " +
                                                   std::to_string(list.size()) + " 0 65536 0"));
    EXPECT_EQ(outline.vertices.size(), 0);
    EXPECT_EQ(outline.edges.size(), 0);
    EXPECT_EQ(outline.shapeStarts.size(), 0);
    EXPECT_EQ(outline.shapeClosed.size(), 0);
    // Empty arrays are tracked blocks as well, so all four count as alive.
    ExpectOnlyOutputsAlive(4);
  }
}

// A star-shaped polygon fanned from its centre, with every other triangle turned round, plus a
// separate strip of a grid: the union has the area of the mesh.
TEST_F(Contract, UnionOfAnIrregularMeshHasTheMeshArea) {
  // A fixed seed keeps runs on one standard library the same. The values drawn may differ between
  // libraries, which is why the expected area is summed from the generated vertices.
  std::mt19937 random(20240611u);
  std::uniform_real_distribution<float> radius(2.0f, 5.0f);
  std::vector<Vertex3> vertices = {{0.3f, -0.2f, 0}};
  constexpr int kRays = 40;
  for (int i = 0; i < kRays; ++i) {
    // Rays 9 degrees apart, so neighbouring triangles of the fan share an edge but no area, and
    // their areas can simply be added up.
    const float angle = 6.2831853f * static_cast<float>(i) / kRays;
    const float r = radius(random);
    vertices.push_back({0.3f + r * std::cos(angle), -0.2f + r * std::sin(angle), 0});
  }
  std::vector<int32_t> triangles;
  double meshArea = 0.0;
  for (int i = 0; i < kRays; ++i) {
    const int32_t a = 1 + i;
    const int32_t b = 1 + (i + 1) % kRays;
    // Alternating windings would cancel in a signed sum or under the positive fill rule; the union
    // must count every triangle in full.
    if (i % 2 == 0) {
      triangles.insert(triangles.end(), {0, a, b});
    } else {
      triangles.insert(triangles.end(), {0, b, a});
    }
    meshArea += std::fabs(SignedArea({vertices[0], vertices[a], vertices[b]}));
  }
  // A 6 x 2 strip of cells at x >= 10, two triangles per cell, with jittered inner nodes.
  const int32_t gridStart = static_cast<int32_t>(vertices.size());
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  for (int y = 0; y <= 2; ++y) {
    for (int x = 0; x <= 6; ++x) {
      // Only the five inner nodes of the middle row move. A shift of at most 0.3 in x and y cannot
      // turn a triangle of a unit cell over, so the strip stays free of overlaps, and its border
      // stays a 6 x 2 rectangle.
      const bool inner = x > 0 && x < 6 && y == 1;
      vertices.push_back(
          {10.0f + x + (inner ? jitter(random) : 0.0f), y + (inner ? jitter(random) : 0.0f), 0});
    }
  }
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 6; ++x) {
      // A row has 7 nodes, so p + 7 is the node above p and p + 8 the one above and to the right.
      // Both triangles of a cell share the diagonal from p to p + 8.
      const int32_t p = gridStart + y * 7 + x;
      for (const std::vector<int32_t>& t :
           {std::vector<int32_t>{p, p + 1, p + 8}, std::vector<int32_t>{p, p + 8, p + 7}}) {
        triangles.insert(triangles.end(), t.begin(), t.end());
        meshArea += std::fabs(SignedArea({vertices[t[0]], vertices[t[1]], vertices[t[2]]}));
      }
    }
  }

  HostArray<Vertex3> vertexArray(vertices);
  HostArray<int32_t> triangleArray(triangles);
  TriangleOutline outline = TriangleListToEdges(vertexArray, triangleArray);
  const std::vector<int32_t> starts = outline.shapeStarts.vector();
  // The star reaches at most to about x = 5.3 and the strip starts at 10, so the two stay
  // separate, and neither has a hole.
  ASSERT_EQ(starts.size(), 2u);
  double area = 0.0;
  for (size_t s = 0; s < starts.size(); ++s) {
    // A shape ends where the next one starts, and the last one at the end of the vertices.
    const int32_t end = s + 1 < starts.size() ? starts[s + 1] : outline.vertices.size();
    area +=
        std::fabs(SignedArea(ShapeVertices(outline.vertices.span(), starts[s], end - starts[s])));
  }
  // Each corner moves by at most half a scaling step in x and y.
  EXPECT_NEAR(area, meshArea, 2.0 * 60.0 * kStep);
  // Keeps the comparison above from passing on two areas that are both close to nothing.
  EXPECT_GT(area, 40.0);
}

TEST_F(Contract, TriangleIndicesOutsideTheVerticesFailBeforeTheyAreRead) {
  struct Case {
    std::vector<int32_t> triangles;
    const char* message;
  };
  // Index 3 is the first one past three vertices, -1 checks the lower bound, and the 7 sits in the
  // second triangle, after a valid first one.
  const Case cases[] = {
      {{0, 1, 3}, "Index 3 is out of range of '3' Length."},
      {{0, -1, 2}, "Index -1 is out of range of '3' Length."},
      {{0, 1, 2, 2, 1, 7}, "Index 7 is out of range of '3' Length."},
  };
  for (const Case& c : cases) {
    HostArray<Vertex3> vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    HostArray<int32_t> triangles(c.triangles);
    try {
      TriangleListToEdges(vertices, triangles);
      // Reached only if the call returns normally.
      ADD_FAILURE() << "no failure for " << c.message;
    } catch (const AbortError& e) {
      EXPECT_EQ(e.typeName(), "System.IndexOutOfRangeException");
      EXPECT_EQ(e.message(), c.message);
    }
    // The failed call has to free its own scratch memory, as the caller got no arrays to dispose
    // of.
    ExpectOnlyOutputsAlive(0);
  }
}

TEST_F(Contract, FailedCreationAfterTheClipReclaimsTheServiceBlocks) {
  HostArray<Vertex3> vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  HostArray<int32_t> triangles({0, 1, 2});
  // Three scratch arrays and the clipper's block succeed; the result's path sizes do not.
  Host::FailAllocationAfter(4);
  try {
    TriangleListToEdges(vertices, triangles);
    ADD_FAILURE() << "no failure";
  } catch (const AbortError& e) {
    EXPECT_EQ(e.typeName(), "System.ArgumentNullException");
    EXPECT_EQ(e.message(), "destination");
  }
  // Switches the failing allocations off again, so that the tests that follow can allocate.
  Host::FailAllocationAfter(-1);
  EXPECT_EQ(CountPolygonBlocks().live, 0);
}

// ---- ShrinkOutlines -----------------------------------------------------------------------

// An outline edge model built shape by shape.
struct Model {
  std::vector<Vertex3> vertices;
  std::vector<OutlineEdge> edges;
  std::vector<int32_t> starts;
  std::vector<uint8_t> closed;

  // A loop over new vertices.
  Model& Loop(const std::vector<Vertex3>& corners, uint8_t flag = 1) {
    // The flag is independent of the edges, so a test can mark a loop that closes geometrically as
    // open. The last edge returns to the first corner through the modulo.
    const int32_t first = static_cast<int32_t>(vertices.size());
    const int32_t n = static_cast<int32_t>(corners.size());
    starts.push_back(static_cast<int32_t>(edges.size()));
    closed.push_back(flag);
    vertices.insert(vertices.end(), corners.begin(), corners.end());
    for (int32_t k = 0; k < n; ++k) edges.push_back({first + k, first + (k + 1) % n});
    return *this;
  }
  // An open chain over new vertices.
  Model& Chain(const std::vector<Vertex3>& points) {
    // n points give n - 1 edges, so vertex and edge positions drift apart by one with each chain.
    const int32_t first = static_cast<int32_t>(vertices.size());
    starts.push_back(static_cast<int32_t>(edges.size()));
    closed.push_back(0);
    vertices.insert(vertices.end(), points.begin(), points.end());
    for (int32_t k = 0; k + 1 < static_cast<int32_t>(points.size()); ++k) {
      edges.push_back({first + k, first + k + 1});
    }
    return *this;
  }
};

// The input arrays die on return, so the result may not refer to them, and only its three arrays
// remain for ExpectOnlyOutputsAlive to count.
ShrunkOutline Shrink(const Model& model, float amount) {
  HostArray<Vertex3> vertices(model.vertices);
  HostArray<OutlineEdge> edges(model.edges);
  HostArray<int32_t> starts(model.starts);
  HostArray<uint8_t> closed(model.closed);
  return ShrinkOutlines(vertices, edges, starts, closed, amount);
}

// The closed outline j of a result (the first `closedCount` shapes are closed).
std::vector<Vertex3> Outline(const ShrunkOutline& r, size_t j) {
  // In a result the starts apply to vertices and edges alike, as each shape has as many edges as
  // vertices.
  const std::vector<int32_t> starts = r.shapeStarts.vector();
  const int32_t end = j + 1 < starts.size() ? starts[j + 1] : r.vertices.size();
  return ShapeVertices(r.vertices.span(), starts[j], end - starts[j]);
}

// Here edge i leaves vertex i, while in a TriangleOutline edge i ends there. A square that starts
// at 4 has to give 4 to 5, 5 to 6, 6 to 7 and 7 to 4.
void ExpectClosedLoops(const ShrunkOutline& r, size_t closedCount) {
  const std::vector<int32_t> starts = r.shapeStarts.vector();
  const std::vector<OutlineEdge> edges = r.edges.vector();
  for (size_t j = 0; j < closedCount; ++j) {
    const int32_t a = starts[j];
    const int32_t m = static_cast<int32_t>(Outline(r, j).size());
    for (int32_t k = 0; k < m; ++k) {
      EXPECT_EQ(edges[a + k], (OutlineEdge{a + k, a + (k + 1) % m}));
    }
  }
}

TEST_F(Contract, OneSquareGoesStraightToTheOffsetter) {
  Model model;
  model.Loop(Square(0, 0, 4));
  Host::StartTrace();
  ShrunkOutline r = Shrink(model, 0.5f);
  const std::vector<std::string> trace = Host::StopTrace();
  ExpectOnlyOutputsAlive(3);
  // A single closed shape skips the merge, so no Clipper2D call may appear. The amount reaches the
  // offsetter negated, as a negative delta moves outlines inwards.
  EXPECT_THAT(PolygonEntries(trace), ElementsAre("ClipperOffset2D::Internal_Execute 5 1 -0.5",
                                                 "ClipperOffset2D::Internal_Execute_Cleanup"));
  const std::vector<PolygonRequest> requests = TakePolygonRequests();
  ASSERT_EQ(requests.size(), 1u);
  // One point for the start of each edge and one for the end of the last, so a square arrives with
  // its first corner repeated.
  ASSERT_EQ(requests[0].points.size(), 5u);
  EXPECT_EQ(requests[0].points[4].x, requests[0].points[0].x);
  EXPECT_EQ(requests[0].points[4].y, requests[0].points[0].y);
  EXPECT_EQ(requests[0].pathParams[0].offset.endType, 0);
  EXPECT_EQ(requests[0].pathParams[0].offset.join, 0);

  ASSERT_THAT(r.shapeStarts.vector(), ElementsAre(0));
  ASSERT_EQ(r.vertices.size(), 4);
  EXPECT_THAT(r.edges.vector(), ElementsAre(OutlineEdge{0, 1}, OutlineEdge{1, 2}, OutlineEdge{2, 3},
                                            OutlineEdge{3, 0}));
  // Exact, because 0.5 is 32768 steps of 1/65536.
  ExpectBox(BoxOf(r.vertices.vector()), 0.5f, 0.5f, 3.5f, 3.5f, 0.0f);
  for (const Vertex3& v : r.vertices.span()) EXPECT_EQ(v.z, 0.0f);
}

TEST_F(Contract, SquaresShrinkToSideLessTwiceTheAmount) {
  struct Case {
    float x, y, side, amount;
  };
  // The last case leaves only 3 - 2.8 = 0.2 of its side. As 1.4 is no multiple of a scaling step,
  // the corners are allowed to be off by one step.
  const Case cases[] = {{0, 0, 4, 0.5f}, {-3, 7, 10, 2}, {1.5f, 1.5f, 1, 0.25f}, {0, 0, 3, 1.4f}};
  for (const Case& c : cases) {
    Model model;
    model.Loop(Square(c.x, c.y, c.side));
    ShrunkOutline r = Shrink(model, c.amount);
    ASSERT_EQ(r.shapeStarts.size(), 1);
    ASSERT_EQ(r.vertices.size(), 4);
    ExpectBox(BoxOf(r.vertices.vector()), c.x + c.amount, c.y + c.amount, c.x + c.side - c.amount,
              c.y + c.side - c.amount, kStep);
  }
}

TEST_F(Contract, OverlappingSquaresAreMergedBeforeTheyShrink) {
  Model model;
  model.Loop(Square(0, 0, 4)).Loop(Square(2, 0, 4));
  Host::StartTrace();
  ShrunkOutline r = Shrink(model, 0.5f);
  const std::vector<std::string> trace = Host::StopTrace();
  ExpectOnlyOutputsAlive(3);
  // Two closed shapes go through a union first, five points each. It returns the single 6 x 4
  // rectangle, which is what gets offset. The trailing 1 is the flag that keeps the windings as
  // given, which a hole depends on.
  EXPECT_THAT(PolygonEntries(trace),
              ElementsAre("Clipper2D::Internal_Execute_Injected 10 2 65536 1",
                          "Clipper2D::Internal_Execute_Cleanup",
                          "ClipperOffset2D::Internal_Execute 4 1 -0.5",
                          "ClipperOffset2D::Internal_Execute_Cleanup"));
  ASSERT_EQ(r.shapeStarts.size(), 1);
  ASSERT_EQ(r.vertices.size(), 4);
  ExpectClosedLoops(r, 1);
  // The rectangle 0..6 by 0..4, moved in by 0.5 on every side. Squares shrunk one by one would
  // have left two outlines.
  ExpectBox(BoxOf(r.vertices.vector()), 0.5f, 0.5f, 5.5f, 3.5f, 0.0f);
}

TEST_F(Contract, ARingsHoleGrowsWhileItsOuterOutlineShrinks) {
  std::vector<Vertex3> hole = Square(3, 3, 4);
  // Turned clockwise, so that inside it the windings of the two loops add up to zero and the merge
  // keeps it as a hole.
  std::reverse(hole.begin(), hole.end());
  Model model;
  model.Loop(Square(0, 0, 10)).Loop(hole);
  ShrunkOutline r = Shrink(model, 1.0f);
  ASSERT_EQ(r.shapeStarts.size(), 2);
  ExpectClosedLoops(r, 2);
  std::vector<Box> boxes = {BoxOf(Outline(r, 0)), BoxOf(Outline(r, 1))};
  // The order of the two outlines is left open, so the larger box is put first.
  if (boxes[0].maxX < boxes[1].maxX) std::swap(boxes[0], boxes[1]);
  // Shrinking the ring moves both outlines into its area: the outer one from 0..10 to 1..9, the
  // hole from 3..7 out to 2..8.
  ExpectBox(boxes[0], 1, 1, 9, 9, 0.0f);
  ExpectBox(boxes[1], 2, 2, 8, 8, 0.0f);
  // The hole runs the other way round from the outer outline.
  EXPECT_LT(SignedArea(Outline(r, 0)) * SignedArea(Outline(r, 1)), 0.0);
}

TEST_F(Contract, OnlyOpenShapesStillCallTheOffsetterWithNoPaths) {
  Model model;
  model.Chain({{0, 0, 1}, {1, 0, 2}, {1, 1, 3}}).Chain({{5, 5, 0}, {6, 5, 0}, {7, 6, 0}});
  Host::StartTrace();
  ShrunkOutline r = Shrink(model, 0.5f);
  const std::vector<std::string> trace = Host::StopTrace();
  ExpectOnlyOutputsAlive(3);
  // The clean-up is called here even though no point came back, unlike for a triangle list with
  // too few indices.
  EXPECT_THAT(PolygonEntries(trace), ElementsAre("ClipperOffset2D::Internal_Execute 0 0 -0.5",
                                                 "ClipperOffset2D::Internal_Execute_Cleanup"));
  EXPECT_THAT(r.shapeStarts.vector(), ElementsAre(0, 3));
  // A chain of three points has two edges, and a filler {0, 0} takes the third place, so that
  // edges and vertices stay equal in number and one start serves both.
  EXPECT_THAT(r.edges.vector(),
              ElementsAre(OutlineEdge{0, 1}, OutlineEdge{1, 2}, OutlineEdge{0, 0},
                          OutlineEdge{3, 4}, OutlineEdge{4, 5}, OutlineEdge{0, 0}));
  const std::vector<Vertex3> out = r.vertices.vector();
  ASSERT_EQ(out.size(), 6u);
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].x, model.vertices[i].x);
    EXPECT_EQ(out[i].y, model.vertices[i].y);
    EXPECT_EQ(out[i].z, 0.0f);
  }
}

TEST_F(Contract, OpenShapesFollowTheContractedOutlines) {
  Model model;
  // The open chain comes first in the input but has to come last in the result.
  model.Chain({{20, 0, 0}, {21, 0, 0}, {21, 1, 0}}).Loop(Square(0, 0, 4));
  ShrunkOutline r = Shrink(model, 0.5f);
  ASSERT_THAT(r.shapeStarts.vector(), ElementsAre(0, 4));
  const std::vector<OutlineEdge> edges = r.edges.vector();
  ASSERT_EQ(edges.size(), 7u);
  // The chain's edges are renumbered for their new place, from vertex 4 on, while the filler stays
  // {0, 0} and does not refer to the chain.
  EXPECT_THAT(std::vector<OutlineEdge>(edges.begin() + 4, edges.end()),
              ElementsAre(OutlineEdge{4, 5}, OutlineEdge{5, 6}, OutlineEdge{0, 0}));
  EXPECT_EQ(r.vertices.span()[4].x, 20.0f);
  EXPECT_EQ(r.vertices.span()[6].y, 1.0f);
  ExpectClosedLoops(r, 1);
}

TEST_F(Contract, NothingToKeepGivesThreeEmptyOutputs) {
  struct Case {
    const char* name;
    Model model;
  };
  Case cases[] = {{"no shapes", {}}, {"only -1", {}}, {"a square that vanishes", {}}};
  // The closed flags stay empty here, so a start of -1 has to end the list without its flag being
  // needed.
  cases[1].model.starts = {-1};
  // A side of 1 cannot give up 1 at both ends, so the offsetter returns nothing for this one.
  cases[2].model.Loop(Square(0, 0, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShrunkOutline r = Shrink(c.model, 1.0f);
    EXPECT_EQ(r.vertices.size(), 0);
    EXPECT_EQ(r.edges.size(), 0);
    EXPECT_EQ(r.shapeStarts.size(), 0);
    ExpectOnlyOutputsAlive(3);
  }
}

TEST_F(Contract, PaddingAfterTheShapesIsIgnored) {
  Model model;
  model.Loop(Square(0, 0, 4)).Chain({{9, 9, 0}, {9, 10, 0}});
  ShrunkOutline plain = Shrink(model, 0.5f);
  model.starts.insert(model.starts.end(), {-1, -1});
  // The padding is flagged closed on purpose: had it been counted, it would show up as additional
  // closed shapes.
  model.closed.insert(model.closed.end(), {1, 1});
  ShrunkOutline padded = Shrink(model, 0.5f);
  EXPECT_THAT(padded.shapeStarts.vector(), ElementsAreArray(plain.shapeStarts.vector()));
  EXPECT_THAT(padded.edges.vector(), ElementsAreArray(plain.edges.vector()));
  EXPECT_THAT(padded.shapeStarts.vector(), ElementsAre(0, 4));
}

// Counting and gathering take a shape as closed by the same test, bit 0 of its flag: a flag of
// 2 is an open shape in both, 3 a closed one.
TEST_F(Contract, OnlyBitZeroOfTheClosedFlagCounts) {
  Model two;
  two.Loop(Square(0, 0, 4), 2);
  Host::StartTrace();
  ShrunkOutline open = Shrink(two, 0.5f);
  // No path was sent, so the shape was not gathered as a closed one either.
  EXPECT_EQ(PolygonEntries(Host::StopTrace())[0], "ClipperOffset2D::Internal_Execute 0 0 -0.5");
  // Kept as an open chain of five points.
  EXPECT_THAT(open.shapeStarts.vector(), ElementsAre(0));
  // Four edge starts and the end of the last edge. The first corner therefore appears twice, as
  // the ends of an open chain are not joined.
  EXPECT_EQ(open.vertices.size(), 5);
  EXPECT_EQ(open.edges.vector().back(), (OutlineEdge{0, 0}));

  Model three;
  three.Loop(Square(0, 0, 4), 3);
  ShrunkOutline closed = Shrink(three, 0.5f);
  EXPECT_EQ(closed.vertices.size(), 4);
  ExpectBox(BoxOf(closed.vertices.vector()), 0.5f, 0.5f, 3.5f, 3.5f, 0.0f);
}

// A shape without edges has no point: it keeps its place among the shapes, with no vertices.
TEST_F(Contract, ShapesWithoutEdgesHaveNoPoints) {
  // A shape's edges run from its start to the next start, or to the end of the edge list, so two
  // equal starts make an empty shape.
  struct Case {
    const char* name;
    std::vector<int32_t> starts;
    std::vector<uint8_t> closed;
    std::vector<int32_t> expectedStarts;
    int32_t expectedVertices;
  };
  // Edges: a square (0..3) and a chain of two edges (4..5), over vertices 0..3 and 4..6.
  Model model;
  model.Loop(Square(0, 0, 4)).Chain({{9, 0, 0}, {9, 1, 0}, {9, 2, 0}});
  // With starts {0, 0, 4} and an open first shape, the square comes out at 0 with 4 vertices, the
  // empty shape at 4 with none and the chain at 4 with 3: {0, 4, 4} and 7. An empty closed shape
  // vanishes and leaves {0, 4}. A start of 6 equals the number of edges and is still valid, as
  // nothing is read there.
  const Case cases[] = {
      {"empty open shape first", {0, 0, 4}, {0, 1, 0}, {0, 4, 4}, 7},
      {"empty closed shape first", {0, 0, 4}, {1, 1, 0}, {0, 4}, 7},
      {"empty open shape last", {0, 4, 6}, {1, 0, 0}, {0, 4, 7}, 7},
      {"empty shapes only", {6, 6}, {0, 1}, {0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model m = model;
    m.starts = c.starts;
    m.closed = c.closed;
    ShrunkOutline r = Shrink(m, 0.5f);
    EXPECT_THAT(r.shapeStarts.vector(), ElementsAreArray(c.expectedStarts));
    EXPECT_EQ(r.vertices.size(), c.expectedVertices);
    // Closed shapes have an edge for each vertex and open ones get their filler, but an empty
    // shape gets no filler either.
    EXPECT_EQ(r.edges.size(), c.expectedVertices);
  }
  // The edge model of an empty line list: no edges, one open shape.
  HostArray<Vertex3> noVertices;
  HostArray<OutlineEdge> noEdges;
  HostArray<int32_t> starts({0});
  HostArray<uint8_t> closed({0});
  ShrunkOutline empty = ShrinkOutlines(noVertices, noEdges, starts, closed, 1.0f);
  EXPECT_THAT(empty.shapeStarts.vector(), ElementsAre(0));
  EXPECT_EQ(empty.vertices.size(), 0);
}

TEST_F(Contract, EmptyResultsGiveBackTheirSafetyHandles) {
  // The library disposes a block through its handle only when the block is there: an allocator
  // that answered a 0-byte request with null would leave each empty array's handle live. The
  // reference host's never does, so nothing stays behind.
  const int64_t before = Host::LiveHandles();
  {
    // The scope matters: the arrays have to be destroyed before the handles are counted again.
    HostArray<int32_t> noLines;
    EdgeModel model = LineListToEdges(noLines);
    EXPECT_EQ(model.edges.size(), 0);
  }
  {
    Model square;
    square.Loop({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    // An amount of 10 is far more than the unit square can lose, so all three arrays come back
    // empty.
    ShrunkOutline gone = Shrink(square, 10.0f);
    EXPECT_EQ(gone.vertices.size(), 0);
    EXPECT_EQ(gone.edges.size(), 0);
  }
  EXPECT_EQ(Host::LiveHandles(), before);
}

TEST_F(Contract, BadShapesAndIndicesFailBeforeAnythingOutsideIsRead) {
  struct Case {
    const char* name;
    std::vector<int32_t> starts;
    std::vector<OutlineEdge> edges;
    const char* type;
    const char* message;
  };
  const std::vector<OutlineEdge> square = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
  // The points come from the start of each edge and from the end of the last one, so the first two
  // cases put a bad index into each of those places. Starts of {2, 1} would give the first shape 1
  // - 2 = -1 edges, which is reported as a bad length and not as a bad index.
  const Case cases[] = {
      {"edge leaves a vertex past the end",
       {0},
       {{0, 1}, {1, 2}, {9, 3}, {3, 0}},
       "System.IndexOutOfRangeException",
       "Index 9 is out of range of '4' Length."},
      {"last edge ends at a negative vertex",
       {0},
       {{0, 1}, {1, 2}, {2, 3}, {3, -2}},
       "System.IndexOutOfRangeException",
       "Index -2 is out of range of '4' Length."},
      {"start past the edge list",
       {0, 7},
       square,
       "System.IndexOutOfRangeException",
       "Index 7 is out of range of '4' Length."},
      {"starts going back",
       {2, 1},
       square,
       "System.ArgumentOutOfRangeException",
       "lengthLength must be >= 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostArray<Vertex3> vertices(Square(0, 0, 4));
    HostArray<OutlineEdge> edges(c.edges);
    HostArray<int32_t> starts(c.starts);
    // All shapes are closed, one flag for each start, so the flags themselves cannot be the cause
    // of a failure.
    HostArray<uint8_t> closed(std::vector<uint8_t>(c.starts.size(), 1));
    try {
      ShrinkOutlines(vertices, edges, starts, closed, 0.5f);
      ADD_FAILURE() << "no failure";
    } catch (const AbortError& e) {
      EXPECT_EQ(e.typeName(), c.type);
      EXPECT_EQ(e.message(), c.message);
    }
    // Whatever scratch the call had made before it noticed the bad value must be freed again.
    ExpectOnlyOutputsAlive(0);
  }
}

TEST_F(Contract, ShrinkScratchAndOutputsAreCreatedInOrder) {
  Model model;
  // The squares lie apart, so the merge returns both, with 4 points each where 5 went in.
  model.Loop(Square(0, 0, 4)).Loop(Square(10, 0, 4)).Chain({{9, 9, 0}, {9, 10, 0}});
  Host::StartTrace();
  ShrunkOutline r = Shrink(model, 0.5f);
  std::vector<std::string> calls;
  for (const std::string& e : Host::StopTrace()) {
    // Frees are not collected here, so the test fixes only the order of allocations and polygon
    // calls.
    if (e.rfind("MallocTracked", 0) == 0 || e.rfind("Clipper", 0) == 0) calls.push_back(e);
  }
  // In bytes: two closed shapes take 2 x 8 for parameters, 2 x 4 for sizes and 10 points x 8 = 80,
  // and the open one 4 and 2 x 8 = 16. Each service returns 8 points in 64 bytes. The outputs hold
  // 10 vertices of 12 bytes, 10 edges of 8, counting the chain's filler, and 3 starts of 4.
  EXPECT_THAT(
      calls,
      ElementsAre(
          // closed parameters, closed sizes, closed points, open sizes, open points
          "MallocTracked 16 4 4", "MallocTracked 8 4 4", "MallocTracked 80 4 4",
          "MallocTracked 4 4 4", "MallocTracked 16 4 4",
          // the merge: block, request, result sizes and points
          "MallocTracked 16 8 4", "Clipper2D::Internal_Execute_Injected 10 2 65536 1",
          "MallocTracked 8 4 4", "MallocTracked 64 4 4", "Clipper2D::Internal_Execute_Cleanup",
          // offset parameters, the offset and its result
          "MallocTracked 16 4 4", "ClipperOffset2D::Internal_Execute 8 2 -0.5",
          "MallocTracked 8 4 4", "MallocTracked 64 4 4",
          "ClipperOffset2D::Internal_Execute_Cleanup",
          // vertices, edges and starts: 8 contracted points and 2 open ones, 3 shapes
          "MallocTracked 120 4 4", "MallocTracked 80 4 4", "MallocTracked 12 4 4"));
  EXPECT_THAT(r.shapeStarts.vector(), ElementsAre(0, 4, 8));
}

}  // namespace
