// FillInterior through the host: the small cases, the envelope, the failures, and the mends for
// repeated points, points on edges and far-off outlines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "fill_support/fill_checks.h"

using namespace outline2d::host;
using fill_test::ExpectSameBytes;
using fill_test::ExpectSoundFill;
using fill_test::FillOutcome;
using fill_test::MeshOf;
using fill_test::Outline;
using fill_test::RectangleRing;
using fill_test::Ring;
using fill_test::RunFill;
using ::testing::ElementsAre;

namespace {

// Base 2 and height 1, so an area of 1.
const Outline kTriangle = {{{0, 0}, {2, 0}, {1, 1}}};

TEST(FillInterior, ATriangleGainsThreeVerticesAndThreeIndices) {
  const FillOutcome fill = RunFill(kTriangle);
  // The fill's vertices follow the copied mesh: with 15 vertices there, they are 15, 16 and 17,
  // and the expected indices read 15, 17, 16.
  const int32_t v = static_cast<int32_t>(fill.mesh.vertices.size());  // 3 + 4 * 3
  EXPECT_EQ(fill.vertices.size(), static_cast<size_t>(v + 3));
  EXPECT_EQ(fill.fillStart, static_cast<int32_t>(fill.mesh.indices.size()));
  ASSERT_EQ(fill.fillCount, 3);
  // The kept triangle (0, 1, 2) comes out as (0, 2, 1), past the mesh.
  EXPECT_THAT(std::vector<int32_t>(fill.indices.end() - 3, fill.indices.end()),
              ElementsAre(v, v + 2, v + 1));
  // Outline point 2, at (1, 1). The fields that a fill vertex does not take from the outline have
  // fixed values: kind -1 and zeros elsewhere.
  const QuadVertex& top = fill.vertices[v + 2];
  EXPECT_THAT((std::vector<float>{top.positionX, top.positionY, top.positionZ, top.vertexKind,
                                  top.spare, top.attributeX, top.attributeY}),
              ElementsAre(1, 1, 0, -1, 0, 0, 0));
  ExpectSoundFill(kTriangle, fill, "triangle");
}

TEST(FillInterior, SmallOutlinesFillTheirEvenOddArea) {
  // Under the even-odd rule the ring's inner square is a hole: 100 - 16 leaves 84.
  const struct {
    const char* name;
    Outline outline;
  } cases[] = {
      {"square", {RectangleRing(0, 0, 1, 1)}},
      {"ring", {RectangleRing(0, 0, 10, 10), RectangleRing(3, 3, 7, 7)}},
      {"two squares", {RectangleRing(0, 0, 1, 1), RectangleRing(3, 0, 4, 1)}},
      {"square with points on its sides", {RectangleRing(0, 0, 4, 2, 3)}},
  };
  for (const auto& c : cases) {
    const FillOutcome fill = RunFill(c.outline);
    ExpectSoundFill(c.outline, fill, c.name);
    // A second run over the same outline must repeat the result byte for byte, so nothing may
    // carry over from one run to the next.
    ExpectSameBytes(fill, RunFill(c.outline), c.name);
  }
}

TEST(FillInterior, AsksTheHostOnlyForAlignmentsItsAllocatorAdmits) {
  // A small outline fills from the scratch arena's one block, a large one asks for its arrays
  // one by one; the allocator admits alignments of 1, 4 and 8 bytes.
  Outline large = {RectangleRing(0, 0, 100, 100, 400)};
  for (const Outline& outline : {kTriangle, large}) {
    Host::StartTrace();
    const FillOutcome fill = RunFill(outline);
    const std::vector<std::string> trace = Host::StopTrace();
    ExpectSoundFill(outline, fill, "traced");
    size_t allocations = 0;
    for (const std::string& call : trace) {
      // Matches the call's name at the start of the entry; other host calls in the trace are
      // skipped.
      if (call.rfind("MallocTracked ", 0) != 0) continue;
      ++allocations;
      int64_t size = 0;
      int alignment = 0;
      // Takes the first two numbers: "MallocTracked 24 4 4" reads as size 24, alignment 4. The
      // ASSERT stops a changed trace format from passing with alignment left at 0.
      ASSERT_EQ(std::sscanf(call.c_str(), "MallocTracked %" SCNd64 " %d", &size, &alignment), 2)
          << call;
      EXPECT_TRUE(alignment == 1 || alignment == 4 || alignment == 8) << call;
    }
    // Without this, a trace that recorded no allocation would pass with nothing checked.
    EXPECT_GT(allocations, 0u);
  }
}

TEST(FillInterior, FewerThanThreeOrMoreThan65535EdgesGiveCopies) {
  // Both sides of the envelope: 2 is the largest count below it and 65536 the smallest above.
  for (const int32_t n : {0, 1, 2, 65536}) {
    fill_test::Mesh mesh;
    for (int32_t i = 0; i < n; ++i) {
      mesh.vertices.push_back({static_cast<float>(i), static_cast<float>(i % 7), 0, -1, 0, 0, 0});
      // Closes the chain into a loop, the last edge returning to vertex 0; with n = 1 this is the
      // edge 0-0. For n = 0 the body never runs, so there is no division by zero.
      mesh.edges.push_back({i, (i + 1) % n});
    }
    // Index 5 names no vertex when n is 0, 1 or 2: the indices must come back as they are, whether
    // or not they fit the mesh.
    mesh.indices = {0, 0, 0, 5};
    const FillOutcome fill = RunFill(mesh);
    EXPECT_EQ(fill.fillCount, 0) << n;
    EXPECT_EQ(fill.fillStart, 4) << n;
    EXPECT_EQ(fill.indices, mesh.indices) << n;
    ASSERT_EQ(fill.vertices.size(), mesh.vertices.size()) << n;
    EXPECT_TRUE(std::equal(fill.vertices.begin(), fill.vertices.end(), mesh.vertices.begin(),
                           [](const QuadVertex& x, const QuadVertex& y) {
                             return std::memcmp(&x, &y, sizeof(QuadVertex)) == 0;
                           }));
  }
}

TEST(FillInterior, EdgeStartsOutsideThePointsOrTheMeshFail) {
  struct Case {
    std::vector<OutlineEdge> edges;
    int32_t vertexCount;
    const char* message;
  };
  // The point list has one entry per edge, and a start must fit it as well as the mesh. In the
  // first case vertex 3 exists among five, but three edges give a list of length 3. In the second,
  // start 4 is past both the four entries and the four vertices.
  const Case cases[] = {
      {{{0, 1}, {1, 2}, {3, 0}}, 5, "Index 3 is out of range of '3' Length."},
      {{{0, 1}, {1, 2}, {2, 0}, {4, 0}}, 4, "Index 4 is out of range of '4' Length."},
      {{{0, 1}, {1, 2}, {-1, 0}}, 3, "Index -1 is out of range of '3' Length."},
  };
  for (const Case& c : cases) {
    fill_test::Mesh mesh;
    for (int32_t i = 0; i < c.vertexCount; ++i)
      mesh.vertices.push_back({1.0f * i, 0, 0, -1, 0, 0, 0});
    mesh.edges = c.edges;
    // RunFill's own arrays are gone by the time the exception is caught, so an equal count of live
    // blocks shows that the failed run gave back what it had allocated.
    const auto before = Host::Instance().Stats();
    try {
      RunFill(mesh);
      ADD_FAILURE() << c.message;
    } catch (const AbortError& error) {
      EXPECT_EQ(error.typeName(), "System.IndexOutOfRangeException");
      EXPECT_EQ(error.message(), c.message);
    }
    EXPECT_EQ(Host::Instance().Stats().liveBlocks, before.liveBlocks);
  }
}

// The input gathering and the result copies skip the per-element checks only when all of them
// would pass: an array the host restricts or will not let be read still fails as its first
// checked read does.
TEST(FillInterior, UncheckedLoopsFailAsCheckedReadsDo) {
  const fill_test::Mesh mesh = MeshOf(kTriangle);
  // Narrowing the range to index 1 must leave elements outside it, or there would be nothing to
  // refuse.
  ASSERT_GT(mesh.indices.size(), 2u);
  enum Target { kVertices, kIndices, kEdges };
  for (const Target target : {kVertices, kIndices, kEdges}) {
    for (const bool restrict : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << "array " << target << (restrict ? " restricted" : " denied"));
      HostArray<QuadVertex> vertices(mesh.vertices);
      HostArray<int32_t> indices(mesh.indices);
      HostArray<OutlineEdge> edges(mesh.edges);
      // Kept as a reference to the chosen array's handle, because the denial has to be lifted from
      // the same handle after the failure.
      const auto& handle = target == kVertices  ? vertices.handle()
                           : target == kIndices ? indices.handle()
                                                : edges.handle();
      if (restrict) {
        if (target == kVertices) vertices.Restrict(1, 1);
        if (target == kIndices) indices.Restrict(1, 1);
        if (target == kEdges) edges.Restrict(1, 1);
      } else {
        Host::DenyRead(handle);
      }
      // Taken once the three input arrays exist: they are still alive at the comparison below, so
      // both counts include them.
      const auto before = Host::Instance().Stats();
      Host::StartTrace();
      try {
        FillInterior(vertices, indices, edges);
        ADD_FAILURE() << "no failure";
      } catch (const AbortError& error) {
        // The inputs are gathered right after the two input copies are created: a failure there
        // comes before the tessellator asks for anything.
        const std::vector<std::string> trace = Host::StopTrace();
        const auto allocations = std::count_if(
            trace.begin(), trace.end(),
            [](const std::string& call) { return call.rfind("MallocTracked", 0) == 0; });
        // The indices are not part of the gathered input, so a failure on them can come after
        // further allocations, and the count is not fixed.
        if (target != kIndices) {
          EXPECT_EQ(allocations, 2);
        }
        if (restrict) {
          EXPECT_EQ(error.typeName(), "System.IndexOutOfRangeException");
          EXPECT_THAT(error.message(), ::testing::StartsWith("ReadWriteBuffers are restricted"));
        } else {
          EXPECT_EQ(error.typeName(), "System.InvalidOperationException");
          EXPECT_EQ(error.message(),
                    "The host's safety system does not allow reading this NativeArray");
        }
      }
      // Reading is allowed again before the arrays go out of scope at the end of this round.
      if (!restrict) Host::DenyRead(handle, false);
      EXPECT_EQ(Host::Instance().Stats().liveBlocks, before.liveBlocks);
    }
  }
}

// The 24 bytes in the expected trace are three entries of 8 bytes, one per edge of the triangle.
// The exact list also shows that the run stops there: one block, its handle, the question whether
// handles are patched, and no later allocation.
TEST(FillInterior, PatchedHandlesRefuseTheFirstScratchArray) {
  const fill_test::Mesh mesh = MeshOf(kTriangle);
  HostArray<QuadVertex> vertices(mesh.vertices);
  HostArray<int32_t> indices(mesh.indices);
  HostArray<OutlineEdge> edges(mesh.edges);
  Host::Instance();  // loaded before the trace starts
  Host::SetHandlesPatched(true);
  Host::StartTrace();
  try {
    FillInterior(vertices, indices, edges);
    ADD_FAILURE();
  } catch (const AbortError& error) {
    EXPECT_EQ(error.typeName(), "System.InvalidOperationException");
    EXPECT_EQ(error.message(), "Jobs can only create Temp memory");
  }
  // The setting belongs to the host, not to this call, and would otherwise make later tests fail
  // too.
  Host::SetHandlesPatched(false);
  EXPECT_THAT(Host::StopTrace(),
              ElementsAre("MallocTracked 24 4 4", "Create_Injected", "get_AreHandlesPatched"));
}

TEST(FillInterior, FailedAllocationsAbortCleanly) {
  const Outline ring = {RectangleRing(0, 0, 10, 10), RectangleRing(3, 3, 7, 7)};
  const fill_test::Mesh mesh = MeshOf(ring);
  const auto start = Host::Instance().Stats();
  RunFill(mesh);
  // An undisturbed run measures how many allocations this mesh needs; the loop relies on later
  // runs making the same number.
  const int64_t allocations = Host::Instance().Stats().allocations - start.allocations;
  // At least the entry's two arrays, the tessellator's and the two results: a failure at each
  // allocation in turn.
  ASSERT_GE(allocations, 5);
  // Lets that many allocations succeed and fails the next: 0 fails the first one, allocations - 1
  // the last. Going further would reach no failure and trip the ADD_FAILURE.
  for (int64_t successes = 0; successes < allocations; successes += 1) {
    const auto before = Host::Instance().Stats();
    Host::FailAllocationAfter(static_cast<int32_t>(successes));
    try {
      RunFill(mesh);
      ADD_FAILURE() << "no failure after " << successes << " allocations";
    } catch (const AbortError& error) {
      // The same type and message are expected whichever allocation fails.
      EXPECT_EQ(error.typeName(), "System.ArgumentNullException");
      EXPECT_EQ(error.message(), "destination");
    }
    // Switches the failing off before the next round sets its own count; after the last round it
    // leaves the host usable for the tests that follow.
    Host::FailAllocationAfter(-1);
    EXPECT_EQ(Host::Instance().Stats().liveBlocks, before.liveBlocks) << successes;
  }
}

// Points that no edge starts at enter the tessellation as (0, 0), every time.
TEST(FillInterior, PointsThatStartNoEdgeAreCleared) {
  fill_test::Mesh mesh = MeshOf({{{10, 10}, {12, 10}, {11, 12}}});
  // Goes in right behind the three outline points, so the existing edges still name vertices 0 to
  // 2.
  mesh.vertices.insert(mesh.vertices.begin() + 3, QuadVertex{50, 50, 0, -1, 0, 0, 0});
  // Four edges give a point list of four entries, and entry 3, the start of none of them, is (0,
  // 0) instead of (50, 50).
  mesh.edges.push_back({1, 3});  // a loose edge out to point 3, which starts nothing
  const FillOutcome first = RunFill(mesh);
  ExpectSameBytes(first, RunFill(mesh), "loose point");
  ASSERT_EQ(first.fillCount, 3);
  // Base 2 times height 2, halved: the loose edge adds no area.
  EXPECT_NEAR(fill_test::FillArea(first), 2.0, 1e-9);
}

// Rings that share a vertex by its index: the edges that start there leave entries of the point
// list that no edge uses, which must not enter the fill as points at (0, 0). The fill comes out
// as for the same rings repeating the vertex at an index of its own.
TEST(FillInterior, RingsSharingAVertexIndexFillAsRingsThatRepeatIt) {
  // The octagons touch where the first one's first vertex meets the opposite vertex of the second.
  // Rotating by 4 of 8 places brings that one to the front, and the assignment below copies the
  // coordinates exactly, so that rounding cannot leave two nearly equal points.
  Ring octagon = fill_test::RegularRing(0, 0, 1, 8), beside = fill_test::RegularRing(2, 0, 1, 8);
  std::rotate(beside.begin(), beside.begin() + 4, beside.end());
  beside[0] = octagon[0];
  const struct {
    const char* name;
    Outline outline;  // the second ring starts at the first one's first vertex
  } cases[] = {
      {"squares sharing a corner, the origin inside one",
       {RectangleRing(-1, -1, 1, 1), {{-1, -1}, {-1, -3}, {-3, -3}, {-3, -1}}}},
      {"triangles sharing a vertex, the origin on an edge",
       {{{2, 0}, {0, 2}, {-2, 0}}, {{2, 0}, {4, 0}, {3, 2}}}},
      {"octagons sharing a vertex, far from the origin",
       fill_test::Moved({octagon, beside}, 1e4, 5e3)},
  };
  for (const auto& c : cases) {
    const fill_test::Mesh repeated = MeshOf(c.outline);
    fill_test::Mesh shared = repeated;
    // The second ring's first vertex has the index that follows the first ring: 4 for the squares,
    // whose edges 4-5 and 7-4 become 0-5 and 7-0. Vertex 4 stays in the mesh, so both meshes hold
    // the same vertices and their results can be compared byte for byte.
    const int32_t second = static_cast<int32_t>(c.outline[0].size());
    for (OutlineEdge& edge : shared.edges) {
      if (edge.start == second) edge.start = 0;
      if (edge.end == second) edge.end = 0;
    }
    const FillOutcome fill = RunFill(shared);
    ExpectSoundFill(c.outline, fill, c.name);
    for (size_t k = shared.vertices.size(); k < fill.vertices.size(); ++k) {
      const QuadVertex& q = fill.vertices[k];
      // Exact equality is meant: a fill vertex has to be one of the given positions, not a
      // computed one.
      EXPECT_TRUE(std::any_of(shared.vertices.begin(), shared.vertices.end(),
                              [&](const QuadVertex& p) {
                                return p.positionX == q.positionX && p.positionY == q.positionY;
                              }))
          << c.name << ": fill vertex (" << q.positionX << ", " << q.positionY << ")";
    }
    ExpectSameBytes(fill, RunFill(repeated), c.name);
  }
}

// A ring's first point repeated at its end: a zero-length edge that the sweep cannot take.
TEST(FillInterior, RepeatedPointsAreMerged) {
  // In the closed rings the zero-length edge runs from the last point to the first, in the doubled
  // vertex from point 1 to point 2. The touching rings have no such edge; there one position
  // appears under two indices.
  const struct {
    const char* name;
    Outline outline;
  } cases[] = {
      {"closed square", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}}},
      {"closed triangle", {{{0, 0}, {2, 0}, {1, 1}, {0, 0}}}},
      {"doubled vertex", {{{0, 0}, {3, 0}, {3, 0}, {3, 2}, {0, 2}}}},
      {"rings touching at a vertex", {RectangleRing(0, 0, 1, 1), RectangleRing(1, 1, 2, 2)}},
      {"hole touching at a vertex", {RectangleRing(0, 0, 4, 4), {{0, 0}, {1, 2}, {2, 1}}}},
  };
  for (const auto& c : cases) ExpectSoundFill(c.outline, RunFill(c.outline), c.name);
}

TEST(FillInterior, PointsOnEdgesAndOverlapsAreSplitAndCancelled) {
  // Worked for the hole along the edge: its corners (1, 0) and (3, 0) split the side from (0, 0)
  // to (4, 0) into three pieces, the middle one cancels against the hole's own side, and 16 - 4 =
  // 12 remains as the area.
  const struct {
    const char* name;
    Outline outline;
  } cases[] = {
      {"hole touching the outline at a point",
       {RectangleRing(0, 0, 4, 4), {{0, 2}, {2, 1}, {2, 3}}}},
      {"hole along the outline's edge", {RectangleRing(0, 0, 4, 4), RectangleRing(1, 0, 3, 2)}},
      {"rectangles sharing part of a side", {RectangleRing(0, 0, 2, 2), RectangleRing(2, 1, 4, 3)}},
      {"ring touching itself",
       {{{0, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 2}, {3, 2}, {3, 3}, {2, 3}, {2, 4}, {0, 4}}}},
      {"a square drawn twice and a triangle",
       {RectangleRing(0, 0, 1, 1), RectangleRing(0, 0, 1, 1), {{2, 0}, {3, 0}, {2, 1}}}},
  };
  for (const auto& c : cases) {
    const FillOutcome fill = RunFill(c.outline);
    // Being inside both copies of the square counts as outside under the even-odd rule, which
    // leaves the triangle's 1 * 1 / 2.
    if (std::string(c.name) == "a square drawn twice and a triangle") {
      // The square's edges cancel: only the triangle is inside.
      EXPECT_NEAR(fill_test::FillArea(fill), 0.5, 1e-9);
      continue;
    }
    ExpectSoundFill(c.outline, fill, c.name);
  }
}

TEST(FillInterior, FarOutlinesAreFilledFromTheirCentreAndWrittenAtTheirPlace) {
  const Outline octagon = {fill_test::RegularRing(0, 0, 1, 8)};
  const Outline ring = {RectangleRing(0, 0, 10, 10), RectangleRing(3, 3, 7, 7, 2)};
  // An outline is moved when its centre is more than 128 times its half-size away. At 62 neither
  // is: the octagon's limit is about 128, the ring's 5 * 128 = 640. From 1000 on, in either
  // direction, both are.
  for (const double offset : {62.0, 1e3, 1e4, -3e4}) {
    for (const Outline* outline : {&octagon, &ring}) {
      const Outline moved = fill_test::Moved(*outline, offset, offset / 2);
      const FillOutcome fill = RunFill(moved);
      ExpectSoundFill(moved, fill, "offset " + std::to_string(offset));
      // Fill vertices are the input points themselves.
      const auto points = MeshOf(moved).vertices;
      // Compared exactly because undoing the move by adding the centre back could round: near
      // 30000 neighbouring floats are about 0.002 apart.
      for (size_t k = points.size(); k < fill.vertices.size(); ++k) {
        const QuadVertex& q = fill.vertices[k];
        EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](const QuadVertex& p) {
          return p.positionX == q.positionX && p.positionY == q.positionY;
        }));
      }
    }
  }
}

}  // namespace
