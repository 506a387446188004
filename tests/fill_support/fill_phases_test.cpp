// The oracle's tessellator phases (the fill as first built, which the library's fast
// tessellator must match output for output) linked directly with a fake host: event order, chain
// searches, point insertion, fans, the circle tests, the flood labels, the driver, and the input
// preparation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <set>

#include "fake_host.h"
#include "fill_geometry.h"
#include "fill_oracle/oracle.h"
#include "fill_oracle/prepare.h"
#include "fill_oracle/sweep.h"
#include "fill_oracle/tess_types.h"

using namespace outline2d;
using namespace outline2d::oracle;
using fake_host::RunInFrame;
using fake_host::S;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Runs the tessellation phases one at a time on small inputs whose results can be worked out by
// hand, then runs whole outlines under two rule sets and compares them. Inputs go from vectors
// into native arrays, the call under test runs inside a frame that reports a failure as a type
// name and message, and the results are copied back into vectors before the arrays are disposed
// of. The fake host's state is shared by these steps. The fixture resets it and compares its live
// block count before and after, so a test has to release what it allocates.
constexpr TessRules kPlain = {false, false};
constexpr TessRules kMended = {true, true};

// Copies the raw bytes of the values, so T has to be trivially copyable. The caller owns the array
// and releases it with DisposeArray. An empty vector gives a zero-length array and skips the copy,
// because data() may then be null.
template <typename T>
NativeArray Make(const std::vector<T>& values) {
  NativeArray array =
      CreateArrayOf<T>(static_cast<int32_t>(values.size()), kAllocatorPersistent, kCleared);
  if (!values.empty()) std::memcpy(array.buffer, values.data(), values.size() * sizeof(T));
  return array;
}

// The count is not checked against the array's length, so it has to come from the code that filled
// the array. A count of 0 gives an empty vector even for a null buffer. Copy before disposing of
// the array.
template <typename T>
std::vector<T> Read(const NativeArray& array, int32_t count) {
  const T* p = static_cast<const T*>(array.buffer);
  return std::vector<T>(p, p + count);
}

std::vector<int32_t> Flat(const std::vector<OutlineEdge>& edges) {
  std::vector<int32_t> flat;
  for (const OutlineEdge& e : edges) {
    flat.push_back(e.start);
    flat.push_back(e.end);
  }
  return flat;
}

// Closes n consecutive points into a ring: Loop(4, 3) gives 4-5, 5-6, 6-4. With n = 0 the body
// does not run, so the remainder by zero is not reached.
std::vector<OutlineEdge> Loop(int32_t first, int32_t n) {
  std::vector<OutlineEdge> edges;
  for (int32_t i = 0; i < n; ++i) edges.push_back({first + i, first + (i + 1) % n});
  return edges;
}

// Lists the rings' points in the order MeshOf uses, so point numbers from EdgesOf, the outline
// mesh and a tessellation of this list agree.
std::vector<Point2> PointsOf(const fill_test::Outline& outline) {
  std::vector<Point2> points;
  for (const auto& ring : outline) points.insert(points.end(), ring.begin(), ring.end());
  return points;
}

std::vector<OutlineEdge> EdgesOf(const fill_test::Outline& outline) {
  std::vector<OutlineEdge> edges;
  // Number of the current ring's first point. Two rings of 4 points give edges 0-1 to 3-0 and then
  // 4-5 to 7-4.
  int32_t first = 0;
  for (const auto& ring : outline) {
    auto loop = Loop(first, static_cast<int32_t>(ring.size()));
    edges.insert(edges.end(), loop.begin(), loop.end());
    first += static_cast<int32_t>(ring.size());
  }
  return edges;
}

// The result of one Tessellate run, copied out.
struct Tessellation {
  std::vector<int32_t> indices;
  std::vector<Point2> vertices;
  std::vector<OutlineEdge> edges;
  int32_t refusedFlips = 0;
  std::string failure;
};

Tessellation RunTessellate(const std::vector<Point2>& points, const std::vector<OutlineEdge>& edges,
                           TessRules rules) {
  NativeArray p = Make(points), e = Make(edges);
  // Output capacities scale with the point count: 4n vertices and 8n indices. Raising n to at
  // least 1 keeps those two arrays from having zero length when there are no points.
  const int32_t n = static_cast<int32_t>(std::max<size_t>(points.size(), 1));
  NativeArray vOut = CreateArrayOf<Point2>(4 * n, kAllocatorPersistent, kCleared);
  NativeArray iOut = CreateArrayOf<int32_t>(8 * n, kAllocatorPersistent, kCleared);
  NativeArray eOut = CreateArrayOf<OutlineEdge>(static_cast<int32_t>(edges.size()),
                                                kAllocatorPersistent, kCleared);
  TessOutput out{};
  // Taken after the five arrays exist and before the tessellator allocates its own, so it is the
  // count to return to when a failure abandons the run.
  const int liveBefore = S().liveBlocks;
  const auto failure = RunInFrame([&] { out = Tessellate(4, rules, p, e, vOut, iOut, eOut); });
  Tessellation t{Read<int32_t>(iOut, out.indexCount), Read<Point2>(vOut, out.vertexCount),
                 Read<OutlineEdge>(eOut, out.edgeCount), out.refusedFlips, failure.typeName};
  // Has to happen before the loop below. Here it writes off only what the abandoned call
  // allocated, and the five arrays are then released and counted as usual. Done after the loop, it
  // would count those five as still live.
  if (!failure.typeName.empty()) S().liveBlocks = liveBefore;  // a failure leaves its arrays
  for (NativeArray* a : {&p, &e, &vOut, &iOut, &eOut}) DisposeArray(a);
  return t;
}

// Absolute areas make the sum independent of winding. Overlapping triangles are counted twice, so
// an overlap shows up as too large an area instead of cancelling out.
double FillArea(const Tessellation& t) {
  double area = 0;
  for (size_t k = 0; k + 2 < t.indices.size(); k += 3) {
    area += std::fabs(fill_test::TriangleArea(
        t.vertices[t.indices[k]], t.vertices[t.indices[k + 1]], t.vertices[t.indices[k + 2]]));
  }
  return area;
}

class FillPhases : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_host::Reset();
    baseline_ = S().liveBlocks;
  }
  // Checks every test for leaks. A test that expects a failure to strand blocks raises baseline_
  // by that number instead of skipping the check.
  void TearDown() override { EXPECT_EQ(S().liveBlocks, baseline_) << "blocks left behind"; }
  int baseline_ = 0;
};

// --- events and chains ---------------------------------------------------------------------

TEST_F(FillPhases, EventsAtOnePointComePointsThenClosesThenOpensByTurnThenEdge) {
  const Point2 o{0, 0};
  const std::vector<SweepEvent> events = {
      {o, {1, 1}, 3, kKindOpen},  {o, {1, -1}, 4, kKindOpen},  {o, {0, 0}, 5, kKindPoint},
      {o, {1, -1}, 2, kKindOpen}, {o, {-1, 0}, 1, kKindClose}, {{-1, 7}, {0, 0}, 0, kKindPoint},
  };
  NativeArray array = Make(events);
  // The bounds are inclusive: six events are sorted with 5 as the last index. The event at x = -1
  // comes first whatever its kind. The two opens towards (1, -1) tie on direction and fall back to
  // their ids, 2 before 4, and the open turning up to (1, 1) comes last.
  SortEvents(array, 0, 5);
  std::vector<std::pair<int32_t, int32_t>> order;
  for (const SweepEvent& e : Read<SweepEvent>(array, 6)) order.push_back({e.kind, e.id});
  EXPECT_THAT(order, ElementsAre(std::pair{0, 0}, std::pair{0, 5}, std::pair{1, 1}, std::pair{2, 2},
                                 std::pair{2, 4}, std::pair{2, 3}));
  DisposeArray(&array);
}

// Both argument orders compare below zero, so with a NaN coordinate the first argument wins
// whichever event it is. The comparison is not antisymmetric there, and a sort relying on it must
// not assume a strict order.
TEST_F(FillPhases, NanCoordinatesSortFirst) {
  const SweepEvent nan{{std::nanf(""), 0}, {0, 0}, 1, kKindPoint};
  const SweepEvent plain{{0, 0}, {0, 0}, 0, kKindPoint};
  EXPECT_LT(CompareEvents(nan, plain), 0.0f);
  EXPECT_LT(CompareEvents(plain, nan), 0.0f);
}

// The step to the left is (|x| + 1) / 65536, for example 9 / 65536 at x = -8. The part that grows
// with |x| matters in single precision: near 1000 neighbouring floats are about 0.00006 apart, so
// a fixed step of 1 / 65536, about 0.000015, would round away.
TEST_F(FillPhases, FirstChainLiesJustLeftOfTheLeftmostEvent) {
  EXPECT_EQ(FirstChainX(0.0f), -0x1p-16f);
  EXPECT_EQ(FirstChainX(1000.0f), static_cast<float>(1000.0 - 1001.0 / 65536.0));
  EXPECT_EQ(FirstChainX(-8.0f), static_cast<float>(-8.0 - 9.0 / 65536.0));
}

// Sets only the segment and the edge id. The point lists stay zeroed, which is enough for
// searching, inserting and removing; OpenChain needs real lists.
SweepChain ChainOver(Point2 from, Point2 to, int32_t edgeId) {
  SweepChain chain{};
  chain.from = from;
  chain.to = to;
  chain.edgeId = edgeId;
  return chain;
}

TEST_F(FillPhases, ChainSearchesFindTheChainBelowAndTheExactChain) {
  // Chains are ordered bottom to top and only the first three of the five records are in use.
  // Record 0 is a vertical segment left of the others with edge id -1. An edge at y = 2 lies above
  // the chain at y = 0 and below the one at y = 5, so the chain below it is record 1.
  NativeArray chains = Make(std::vector<SweepChain>{ChainOver({-1, 1}, {-1, 0}, -1),
                                                    ChainOver({0, 0}, {10, 0}, 0),
                                                    ChainOver({0, 5}, {10, 5}, 1),
                                                    {},
                                                    {}});
  struct Case {
    SweepEdge edge;
    int32_t below, exact;
  };
  const Case cases[] = {
      {{{2, 2}, {8, 2}, 7}, 1, -1},      {{{2, 6}, {8, 6}, 7}, 2, -1},
      {{{0, 5}, {10, 5}, 1}, 2, 2},   // same segment, same edge: exactly 0
      {{{0, 5}, {10, 5}, 9}, 2, -1},  // same segment: falls back to the edge ids (1 - 9 < 0)
      {{{0, 5}, {10, 5}, 0}, 1, -1},  // 1 - 0 > 0: above this edge
      {{{-5, -5}, {-2, -5}, 3}, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindChainBelow(chains, 3, c.edge), c.below) << c.edge.from.y << " " << c.edge.id;
    EXPECT_EQ(FindChainExact(chains, 3, c.edge), c.exact) << c.edge.from.y << " " << c.edge.id;
  }
  // Within the tolerance the geometric tests count as 0.
  EXPECT_EQ(CompareChainToEdge(ChainOver({0, 0}, {1, 1e-17f}, 4), SweepEdge{{0, 0}, {1, 0}, 6}),
            -2.0f);
  DisposeArray(&chains);
}

TEST_F(FillPhases, InsertAndRemoveChainsShiftRecordsAndRefuseWhenFull) {
  NativeArray chains = Make(std::vector<SweepChain>(4));
  int32_t count = 0;
  // Inserting moves later records one place right: 10 goes in at 0, 11 at 0 pushes it to 1, and 12
  // at 1 pushes it to 2, which leaves 11, 12, 10. The last slot is never filled, so four records
  // hold at most three chains.
  EXPECT_TRUE(InsertChainAt(chains, 0, &count, ChainOver({0, 0}, {1, 0}, 10)));
  EXPECT_TRUE(InsertChainAt(chains, 0, &count, ChainOver({0, 0}, {1, 0}, 11)));
  EXPECT_TRUE(InsertChainAt(chains, 1, &count, ChainOver({0, 0}, {1, 0}, 12)));
  EXPECT_FALSE(InsertChainAt(chains, 1, &count, ChainOver({0, 0}, {1, 0}, 13)));  // 3 >= 4 - 1
  EXPECT_EQ(count, 3);
  auto ids = [&] {
    std::vector<int32_t> v;
    for (const SweepChain& c : Read<SweepChain>(chains, count)) v.push_back(c.edgeId);
    return v;
  };
  EXPECT_THAT(ids(), ElementsAre(11, 12, 10));
  RemoveChainAt(chains, 0, &count);
  EXPECT_THAT(ids(), ElementsAre(12, 10));
  count = 4;
  RemoveChainAt(chains, 0, &count);  // count >= length: nothing happens
  EXPECT_EQ(count, 4);
  DisposeArray(&chains);
}

// An open event against a full chain list: the plain rules report success without the chain.
TEST_F(FillPhases, OpenChainOnAFullChainListFailsOnlyUnderTheMendedRules) {
  for (const TessRules rules : {kPlain, kMended}) {
    TessWorkspace workspace;
    ClearWorkspace(&workspace, kAllocatorPersistent, rules);
    // With room for two records and one already present, the insertion is refused at once, since 1
    // >= 2 - 1. The pools hold 2 * 3 = 6 entries, cut into slices of two; the existing chain uses
    // the slice at offset 4, whose upper list holds the single point 7.
    workspace.chainCapacity = 2;
    workspace.lowerChainPool = Make(std::vector<int32_t>(6));
    workspace.upperChainPool = Make(std::vector<int32_t>{0, 0, 0, 0, 7, 0});
    SweepChain first = ChainOver({-1, 1}, {-1, 0}, -1);
    first.upperList = {SliceArray(workspace.upperChainPool, 4, 2), 1};
    first.lowerList = {SliceArray(workspace.lowerChainPool, 4, 2), 0};
    NativeArray chains = Make(std::vector<SweepChain>{first, {}});
    int32_t count = 1;
    bool opened = true;
    const auto failure = RunInFrame([&] {
      opened = OpenChain(&workspace, chains, &count, SweepEvent{{0, 0}, {1, 0}, 0, kKindOpen});
    });
    EXPECT_EQ(failure.typeName, "");
    // The count stays at 1 under both rule sets; only the return value differs. Under the plain
    // rules a caller therefore cannot tell from the result that no chain was added.
    EXPECT_EQ(opened, !rules.refuseFullChainList);
    EXPECT_EQ(count, 1);
    DisposeArray(&chains);
    DisposeWorkspace(&workspace);
  }
}

// --- the sweep -------------------------------------------------------------------------------

TEST_F(FillPhases, SweepOfATriangleEmitsOneTriangleInTheLowerBoundaryOrder) {
  NativeArray points = Make(std::vector<Point2>{{0, 0}, {2, 0}, {1, 1}});
  NativeArray edges = Make(Loop(0, 3));
  TessWorkspace workspace;
  ClearWorkspace(&workspace, kAllocatorPersistent, kPlain);
  bool swept = false;
  RunInFrame([&] { swept = SweepTriangulate(&workspace, points, 3, edges, 3); });
  EXPECT_TRUE(swept);
  // Twice the number of edges, here 2 * 3.
  EXPECT_EQ(workspace.chainCapacity, 6);
  ASSERT_EQ(workspace.triangleCount, 1);
  const TessTriangle t = CheckedRead<TessTriangle>(workspace.triangles, 0);
  // The corner order is fixed here as the sweep stores it. Later phases rotate the smallest corner
  // to the front without changing the winding, so this triangle becomes 0, 1, 2 in the
  // classification tests.
  EXPECT_THAT((std::array{t.a, t.b, t.c}), ElementsAre(2, 0, 1));
  DisposeWorkspace(&workspace);
  DisposeArray(&points);
  DisposeArray(&edges);
}

TEST_F(FillPhases, CollinearPointsEmitNothingAndNoEdgesFailTheFirstPoint) {
  NativeArray points = Make(std::vector<Point2>{{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  NativeArray edges = Make(std::vector<OutlineEdge>{{0, 1}, {1, 2}, {2, 3}});
  NativeArray none = Make(std::vector<OutlineEdge>{});
  TessWorkspace workspace;
  bool swept = false;
  ClearWorkspace(&workspace, kAllocatorPersistent, kPlain);
  RunInFrame([&] { swept = SweepTriangulate(&workspace, points, 4, edges, 3); });
  EXPECT_TRUE(swept);
  EXPECT_EQ(workspace.triangleCount, 0);
  DisposeWorkspace(&workspace);

  // The workspace was disposed of just before. Clearing only initialises it, as its use on a fresh
  // variable shows, so clearing one that still holds arrays would lose them.
  ClearWorkspace(&workspace, kAllocatorPersistent, kPlain);
  RunInFrame([&] { swept = SweepTriangulate(&workspace, points, 4, none, 0); });
  EXPECT_FALSE(swept);
  // A failed sweep leaves exactly its three workspace arrays.
  S().calls.clear();
  // The call log was emptied just before, so the count below covers only the frees made by this
  // one call.
  DisposeWorkspace(&workspace);
  EXPECT_EQ(std::count(S().calls.begin(), S().calls.end(), "FreeTracked 4"), 3);
  S().calls.clear();
  DisposeWorkspace(&workspace);  // nothing left: no host call at all
  EXPECT_TRUE(S().calls.empty());
  for (NativeArray* a : {&points, &edges, &none}) DisposeArray(a);
}

TEST_F(FillPhases, TooManyTrianglesFailTheIndexCheck) {
  TessWorkspace workspace;
  ClearWorkspace(&workspace, kAllocatorPersistent, kPlain);
  workspace.triangles = CreateArrayOf<TessTriangle>(kTriangleCapacity, 4, kCleared);
  // The list is marked full without emitting anything, so the next triangle is written at index
  // 21845, the first one past the end. The write has to be refused by the bounds check, not
  // dropped silently.
  workspace.triangleCount = kTriangleCapacity;
  const auto failure = RunInFrame([&] { EmitTriangle(&workspace, 0, 1, 2); });
  EXPECT_EQ(failure.typeName, "System.IndexOutOfRangeException");
  EXPECT_EQ(failure.message, "Index 21845 is out of range of '21845' Length.");
  DisposeWorkspace(&workspace);
}

// --- fans and the constraint set -------------------------------------------------------------

struct FanWorkspace {
  TessWorkspace workspace;
  NativeArray edges;
  // Builds the adjacency straight away and ignores any failure, so it suits only inputs that are
  // expected to succeed. pointCount is not set; tests that go on to CollectInterior set it
  // themselves. The destructor releases the workspace and the edges, so a test that replaces
  // either has to dispose of the old one first.
  explicit FanWorkspace(const std::vector<TessTriangle>& triangles,
                        const std::vector<OutlineEdge>& constraint) {
    ClearWorkspace(&workspace, kAllocatorPersistent, kPlain);
    workspace.triangles = Make(triangles);
    workspace.triangleCount = static_cast<int32_t>(triangles.size());
    edges = Make(constraint);
    RunInFrame(
        [&] { BuildFanAdjacency(&workspace, edges, static_cast<int32_t>(constraint.size())); });
  }
  ~FanWorkspace() {
    DisposeWorkspace(&workspace);
    DisposeArray(&edges);
  }
  // used counts entries, not pairs. Each triangle at the point adds two entries, its other two
  // corners in winding order, so triangle (0, 1, 2) gives point 1 the pair 2, 0.
  std::vector<int32_t> Fan(int32_t point) const {
    const VertexFan fan = CheckedRead<VertexFan>(workspace.vertexFans, point);
    std::vector<int32_t> entries;
    for (int32_t k = 0; k < fan.used; ++k) entries.push_back(CheckedRead<int32_t>(fan.slice, k));
    return entries;
  }
};

TEST_F(FillPhases, FansOfOneTriangleAndTheirApexes) {
  // 3-1 and 1-3 are one key, so the four edges reduce to three keys, which just fits the three
  // half-edges of a single triangle.
  FanWorkspace f({{0, 1, 2}}, {{3, 1}, {1, 3}, {5, 5}, {2, 0}});
  EXPECT_EQ(f.workspace.halfEdgeCount, 3);
  EXPECT_THAT(f.Fan(0), ElementsAre(1, 2));
  EXPECT_THAT(f.Fan(1), ElementsAre(2, 0));
  EXPECT_THAT(f.Fan(2), ElementsAre(0, 1));
  EXPECT_EQ(ApexOf(f.workspace, 0, 1), 2);
  // Half-edges are directed: 0-1 belongs to the triangle (0, 1, 2) and has apex 2, while 1-0 would
  // belong to a neighbour that does not exist.
  EXPECT_EQ(ApexOf(f.workspace, 1, 0), -1);
  // Keys sorted and unique; the caller's edges rewritten smaller end first.
  EXPECT_THAT(Flat(Read<OutlineEdge>(f.workspace.constraintEdges, 3)),
              ElementsAre(0, 2, 1, 3, 5, 5));
  EXPECT_THAT(Flat(Read<OutlineEdge>(f.edges, 4)), ElementsAre(1, 3, 1, 3, 5, 5, 0, 2));
  EXPECT_TRUE(IsConstraintEdge(f.workspace, 1, 3));
  EXPECT_TRUE(IsConstraintEdge(f.workspace, 5, 5));
  EXPECT_FALSE(IsConstraintEdge(f.workspace, 0, 1));
}

TEST_F(FillPhases, FanRemovalMovesTheLastPairIntoTheGap) {
  FanWorkspace f({{0, 1, 2}, {0, 3, 4}, {5, 6, 7}}, {});
  EXPECT_EQ(f.workspace.constraintEdges.length, 0);
  EXPECT_FALSE(IsConstraintEdge(f.workspace, 0, 1));
  // Point 0 is a corner of the first two triangles and gets their pairs 1, 2 and 3, 4. Removing
  // the first pair moves the last one into its place, so the order of a fan is not stable across
  // removals.
  EXPECT_THAT(f.Fan(0), ElementsAre(1, 2, 3, 4));
  FanRemoveTriangle(&f.workspace, 0, 9, 9);  // no such pair: nothing changes
  EXPECT_THAT(f.Fan(0), ElementsAre(1, 2, 3, 4));
  FanRemoveTriangle(&f.workspace, 0, 1, 2);
  EXPECT_THAT(f.Fan(0), ElementsAre(3, 4));
  FanAddTriangle(&f.workspace, 0, 1, 2);
  EXPECT_THAT(f.Fan(0), ElementsAre(3, 4, 1, 2));
  FanRemoveTriangle(&f.workspace, 0, 1, 2);
  EXPECT_THAT(f.Fan(0), ElementsAre(3, 4));
  // Point 8 is one past the largest corner in use and still has a fan record, with nothing used in
  // it. An apex search from it ends with -1 instead of failing the index check.
  EXPECT_TRUE(f.Fan(8).empty());  // no triangle uses 8
  EXPECT_EQ(ApexOf(f.workspace, 0, 8), -1);
}

TEST_F(FillPhases, MoreKeysThanHalfEdgesFailTheIndexCheck) {
  TessWorkspace workspace;
  ClearWorkspace(&workspace, kAllocatorPersistent, kPlain);
  workspace.triangles = Make(std::vector<TessTriangle>{{0, 1, 2}});
  workspace.triangleCount = 1;
  // Four distinct keys against three half-edges: the fourth key is written at index 3 and fails.
  NativeArray edges = Make(std::vector<OutlineEdge>{{0, 1}, {1, 2}, {2, 0}, {0, 3}});
  const auto failure = RunInFrame([&] { BuildFanAdjacency(&workspace, edges, 4); });
  EXPECT_EQ(failure.typeName, "System.IndexOutOfRangeException");
  EXPECT_EQ(failure.message, "Index 3 is out of range of '3' Length.");
  // Nothing runs after a failure: the temporary key list stays allocated.
  baseline_ += 1;
  DisposeWorkspace(&workspace);
  DisposeArray(&edges);
}

// --- circle tests and flips ------------------------------------------------------------------

TEST_F(FillPhases, CircleTestNeedsTheTestPointMoreThanTheThresholdInside) {
  // These points lie on the unit circle around the origin, so the test point (0, y) is 1 - |y|
  // inside it. At 0.000005 inside it does not yet count; at 0.00002 it does. Points on the circle
  // or outside it never exceed the threshold.
  const Point2 a{1, 0}, b{0, 1}, c{-1, 0};
  struct Case {
    float y;
    bool exceeds;
  };
  for (const Case& k : {Case{-1.0f, false}, Case{-0.999995f, false}, Case{-0.99998f, true},
                        Case{-0.5f, true}, Case{-1.5f, false}}) {
    EXPECT_EQ(InCircleExceeds(a, b, c, {0, k.y}), k.exceeds) << k.y;
  }
  EXPECT_FALSE(InCircleExceeds(a, a, a, {0, 0}));  // NaN centre
}

TEST_F(FillPhases, CertifiedCircleTestDecidesOnlyStrictlyInside) {
  // The circle has its centre at (0.5, 0.5) and passes through all four corners of the unit
  // square, so (0, 1) is exactly on it and must not be certified. Two triangles sharing a
  // cocircular square's diagonal would otherwise each ask for the flip that undoes the last.
  const Point2 a{0, 0}, b{1, 0}, c{1, 1};
  EXPECT_TRUE(InCircleCertified(a, b, c, {0.5f, 0.5f}));
  EXPECT_TRUE(InCircleCertified(c, b, a, {0.5f, 0.5f}));  // either orientation
  EXPECT_FALSE(InCircleCertified(a, b, c, {0, 1}));       // exactly on the circle
  EXPECT_FALSE(InCircleCertified(a, b, c, {3, 3}));
  EXPECT_FALSE(InCircleCertified(a, b, {2, 0}, {1, 1}));  // collinear circle points
  // Far from the origin, four cocircular points: the single-precision test says inside for both
  // diagonals, the certified one for neither.
  const Point2 p0{1000.0f, 1000.0f}, p1{1001.0f, 1000.0f}, p2{1001.0f, 1001.0f},
      p3{1000.0f, 1001.0f};
  EXPECT_FALSE(InCircleCertified(p0, p1, p2, p3));
  EXPECT_FALSE(InCircleCertified(p1, p2, p3, p0));
}

TEST_F(FillPhases, PushesAreRefusedWhenThePairWouldFillTheStack) {
  // One slot always stays free, so six entries accept a pair at count 3 but not at 4. A refused
  // push leaves the count alone, and the caller learns of it only from the return value.
  FlipStack stack{Make(std::vector<int32_t>(6)), 3};
  EXPECT_TRUE(PushFlipPair(&stack, 1, 2));  // 3 + 2 < 6
  EXPECT_EQ(stack.count, 5);
  stack.count = 4;
  EXPECT_FALSE(PushFlipPair(&stack, 1, 2));  // 4 + 2 would reach the capacity
  EXPECT_EQ(stack.count, 4);
  DisposeArray(&stack.entries);
}

// A set makes the comparison independent of the order in which triangles are extracted. Corner
// order within a triangle still matters. The extracted list belongs to the caller and is released
// here.
std::set<std::array<int32_t, 3>> TrianglesOf(const TessWorkspace& workspace) {
  int32_t n = 0;
  NativeArray list = ExtractTriangles(workspace, &n);
  std::set<std::array<int32_t, 3>> set;
  for (const TessTriangle& t : Read<TessTriangle>(list, n)) set.insert({t.a, t.b, t.c});
  DisposeArray(&list);
  return set;
}

TEST_F(FillPhases, AFailingDiagonalIsFlippedUnlessConstrained) {
  // The long diagonal 0-2 has point 3 well inside the circle through 0, 2 and 1.
  NativeArray points = Make(std::vector<Point2>{{0, 0}, {1, -1}, {10, 0}, {1, 1}});
  for (const bool constrained : {false, true}) {
    std::vector<OutlineEdge> constraint = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    // Written larger end first on purpose: the diagonal is protected only if keys are normalised
    // to the smaller end before the lookup.
    if (constrained) constraint.push_back({2, 0});
    FanWorkspace f({{0, 1, 2}, {0, 2, 3}}, {});
    // The adjacency built by the constructor is thrown away, because FlipEdges is meant to start
    // from a bare triangle list with its counts, as it does after a sweep. The old arrays have to
    // go before ClearWorkspace forgets them, or TearDown reports them.
    DisposeWorkspace(&f.workspace);
    ClearWorkspace(&f.workspace, kAllocatorPersistent, kPlain);
    f.workspace.triangles = Make(std::vector<TessTriangle>{{0, 1, 2}, {0, 2, 3}});
    f.workspace.triangleCount = 2;
    f.workspace.pointCount = 4;
    f.workspace.edgeCount = static_cast<int32_t>(constraint.size());
    DisposeArray(&f.edges);
    f.edges = Make(constraint);
    bool flipped = false;
    // The circle through points 0, 2 and 1 has centre (5, 4) and squared radius 41. Point 3 is at
    // squared distance 25 from that centre, so the diagonal 0-2 fails and is replaced by 1-3
    // unless it is a constraint.
    RunInFrame([&] { flipped = FlipEdges(&f.workspace, points, f.edges); });
    // True means that the pass finished, not that a diagonal changed: the constrained case also
    // returns true and keeps both triangles.
    EXPECT_TRUE(flipped);
    using T = std::array<int32_t, 3>;
    if (constrained) {
      EXPECT_EQ(TrianglesOf(f.workspace), (std::set<T>{{0, 1, 2}, {0, 2, 3}}));
    } else {
      EXPECT_EQ(TrianglesOf(f.workspace), (std::set<T>{{0, 1, 3}, {1, 2, 3}}));
    }
    EXPECT_THAT(Flat(Read<OutlineEdge>(f.edges, 4)), ElementsAre(0, 1, 1, 2, 2, 3, 0, 3));
  }
  DisposeArray(&points);
}

// --- classification --------------------------------------------------------------------------

TEST_F(FillPhases, OneTriangleIsKeptOnlyWhenItsSidesAreConstraints) {
  NativeArray points = Make(std::vector<Point2>{{0, 0}, {2, 0}, {1, 1}});
  for (const bool constrained : {true, false}) {
    FanWorkspace f({{2, 0, 1}}, constrained ? Loop(0, 3) : std::vector<OutlineEdge>{});
    f.workspace.pointCount = 3;
    int32_t kept = -1;
    NativeArray result{};
    RunInFrame([&] { result = CollectInterior(&f.workspace, &kept); });
    EXPECT_EQ(kept, constrained ? 1 : 0);
    // Label -1 marks the inside and 1 the outside. Without constraints nothing separates the
    // triangle from the outside, so it gets 1 and is left out of the result.
    EXPECT_EQ(CheckedRead<int32_t>(f.workspace.triangleLabels, 0), constrained ? -1 : 1);
    if (constrained) {
      const TessTriangle t = CheckedRead<TessTriangle>(result, 0);
      EXPECT_THAT((std::array{t.a, t.b, t.c}), ElementsAre(0, 1, 2));  // smallest corner first
    }
    DisposeArray(&result);
  }
  DisposeArray(&points);
}

TEST_F(FillPhases, SquareWithConstraintSidesKeepsBothTriangles) {
  FanWorkspace f({{0, 1, 2}, {0, 2, 3}}, Loop(0, 4));
  f.workspace.pointCount = 4;
  int32_t kept = 0;
  NativeArray result{};
  RunInFrame([&] { result = CollectInterior(&f.workspace, &kept); });
  EXPECT_EQ(kept, 2);
  // Each triangle has three entries, for its sides a-b, b-c and c-a. The shared diagonal is side 2
  // of triangle 0 and side 0 of triangle 1, so those two entries name each other. The other four
  // sides have no neighbour, and they are the constrained ones in the list below.
  EXPECT_THAT(Read<int32_t>(f.workspace.sideNeighbors, 6), ElementsAre(-1, -1, 1, 0, -1, -1));
  EXPECT_THAT(Read<int32_t>(f.workspace.sideConstrained, 6), ElementsAre(1, 1, 0, 0, 1, 1));
  DisposeArray(&result);
}

// A ring: the square hole inside the square outline; only the ring is inside.
TEST_F(FillPhases, RingLabelsAlternateAcrossTheOutlines) {
  const fill_test::Outline ring = {fill_test::RectangleRing(0, 0, 10, 10),
                                   fill_test::RectangleRing(3, 3, 7, 7)};
  NativeArray points = Make(PointsOf(ring));
  NativeArray edges = Make(EdgesOf(ring));
  TessWorkspace workspace;
  ClearWorkspace(&workspace, kAllocatorPersistent, kPlain);
  NativeArray list{};
  int32_t n = 0;
  // A failing ASSERT in here leaves only the lambda, not the test. n then stays 0, and the check
  // after the call stops the test before it reads an empty list.
  RunInFrame([&] {
    ASSERT_TRUE(SweepTriangulate(&workspace, points, 8, edges, 8));
    ASSERT_TRUE(FlipEdges(&workspace, points, edges));
    list = LabelTriangles(&workspace, &n);
  });
  ASSERT_GT(n, 0);
  const auto segments = fill_test::SegmentsOf(ring);
  std::vector<TessTriangle> triangles = Read<TessTriangle>(list, n);
  for (int32_t t = 0; t < n; ++t) {
    const TessTriangle& tri = triangles[t];
    EXPECT_LT(tri.a, std::min(tri.b, tri.c));
    // Each triangle must come strictly after the one before it by corners, which proves both the
    // ordering and that no triangle is listed twice.
    if (t > 0) {
      EXPECT_LT(std::tie(triangles[t - 1].a, triangles[t - 1].b, triangles[t - 1].c),
                std::tie(tri.a, tri.b, tri.c));
    }
    const auto pts = Read<Point2>(points, 8);
    // One centroid can speak for its whole triangle because the outline edges are triangle sides,
    // so no triangle straddles the boundary. A centroid inside the hole crosses an even number of
    // edges and must be labelled 1.
    const double cx = (pts[tri.a].x + pts[tri.b].x + pts[tri.c].x) / 3.0;
    const double cy = (pts[tri.a].y + pts[tri.b].y + pts[tri.c].y) / 3.0;
    EXPECT_EQ(CheckedRead<int32_t>(workspace.triangleLabels, t),
              fill_test::InsideEvenOdd(segments, cx, cy) ? -1 : 1);
  }
  DisposeArray(&list);
  DisposeWorkspace(&workspace);
  DisposeArray(&points);
  DisposeArray(&edges);
}

// --- the driver ------------------------------------------------------------------------------

TEST_F(FillPhases, TessellateATriangleEmitsItWithTheWindingReversed) {
  const Tessellation t = RunTessellate({{0, 0}, {2, 0}, {1, 1}}, Loop(0, 3), kPlain);
  // The classification phase gives 0, 1, 2 for this triangle. The output swaps the last two
  // corners.
  EXPECT_THAT(t.indices, ElementsAre(0, 2, 1));
  ASSERT_EQ(t.vertices.size(), 3u);
  EXPECT_EQ(t.vertices[2].y, 1.0f);
  EXPECT_THAT(Flat(t.edges), ElementsAre(0, 1, 1, 2, 0, 2));
}

TEST_F(FillPhases, TessellateRejectsTooFewPointsAndFailsWithoutEdges) {
  S().calls.clear();
  Tessellation t = RunTessellate({{0, 0}, {1, 0}}, {{0, 1}}, kPlain);
  EXPECT_TRUE(t.indices.empty() && t.vertices.empty() && t.edges.empty());
  // Three points pass the minimum count, but the sweep cannot place its first point without an
  // edge. Both cases have to come back with empty outputs.
  t = RunTessellate({{0, 0}, {1, 0}, {0, 1}}, {}, kPlain);
  EXPECT_TRUE(t.indices.empty() && t.vertices.empty() && t.edges.empty());
}

TEST_F(FillPhases, ProductLengthsRefuseWhatDoesNotFitThirtyTwoBits) {
  // Chain capacity is twice the edge count, and the pool size is that capacity times one more than
  // it. For 23170 edges this is 46340 * 46341, just under the limit of 2147483647; one more edge
  // goes over it.
  EXPECT_EQ(ProductLength(46340, 46341), 2147441940);  // 23170 edges: the largest chain pool
  EXPECT_EQ(ProductLength(46342, 46343), -1);          // 23171 edges
  EXPECT_EQ(ProductLength(46340, 46340), 2147395600);  // fan pool of 15446 triangles
  EXPECT_EQ(ProductLength(46341, 46341), -1);          // 15447 triangles
  EXPECT_EQ(ProductLength(65535, 65536), -1);          // point-count squares
  EXPECT_EQ(ProductLength(131070, 131071), -1);        // would wrap round to a positive value
  // The -1 is passed on as a length, so a request that is too large ends in the host's argument
  // error and not in an array of the wrong size.
  const auto failure =
      RunInFrame([] { CreateArrayOf<int32_t>(ProductLength(46342, 46343), 4, kCleared); });
  EXPECT_EQ(failure.typeName, "System.ArgumentOutOfRangeException");
  EXPECT_EQ(failure.message, "lengthLength must be >= 0");
}

// --- plain and mended rules ------------------------------------------------------------------

// Nearly cocircular points near the origin: the plain circle test flips back and forth until
// the budget runs out; certified flips terminate with the whole octagon.
TEST_F(FillPhases, CertifiedFlipsFillARegularOctagon) {
  const fill_test::Outline octagon = {fill_test::RegularRing(62, 0, 1, 8)};
  const auto points = PointsOf(octagon);
  const Tessellation plain = RunTessellate(points, EdgesOf(octagon), kPlain);
  const Tessellation mended = RunTessellate(points, EdgesOf(octagon), kMended);
  EXPECT_TRUE(plain.indices.empty());
  // An octagon splits into 8 - 2 = 6 triangles, which is 18 indices.
  EXPECT_EQ(mended.indices.size(), 18u);
  EXPECT_GT(mended.refusedFlips, 0);
  EXPECT_NEAR(FillArea(mended), fill_test::EvenOddArea(octagon), 1e-4);
}

// Every run in which no flip was refused gives exactly the plain result.
TEST_F(FillPhases, MendedRulesMatchThePlainOnesWhenNoFlipIsRefused) {
  // The seed fixes the generator's sequence, but the standard leaves the algorithm of
  // uniform_real_distribution open, so the outlines can differ between standard libraries. The
  // final check therefore asks for more than 50 matching runs out of 60, not an exact number.
  std::mt19937 random(7);
  int same = 0, refused = 0;
  for (int k = 0; k < 60; ++k) {
    fill_test::Outline outline = {fill_test::StarRing(random, 0, 0, 0.6, 1.0, 6 + k % 20)};
    if (k % 3 == 0) outline.push_back(fill_test::StarRing(random, 0, 0, 0.1, 0.4, 5, true));
    // With its centre at x = 3 and radii up to 0.9, this ring stays apart from the first one,
    // whose radii reach 1.0, so the outline has a second separate part.
    if (k % 4 == 1) outline.push_back(fill_test::StarRing(random, 3, 0, 0.3, 0.9, 7));
    const auto points = PointsOf(outline);
    const Tessellation plain = RunTessellate(points, EdgesOf(outline), kPlain);
    const Tessellation mended = RunTessellate(points, EdgesOf(outline), kMended);
    EXPECT_EQ(plain.failure + mended.failure, "") << k;
    // Where a flip was refused, the two rule sets may rightly end with different triangles, so
    // such runs are counted and left out of the comparison.
    if (mended.refusedFlips > 0) {
      refused += 1;
      continue;
    }
    same += 1;
    EXPECT_EQ(plain.indices, mended.indices) << k;
    ASSERT_EQ(plain.vertices.size(), mended.vertices.size()) << k;
    // Compares bytes, so even a difference between 0.0 and -0.0 would count.
    EXPECT_EQ(0, std::memcmp(plain.vertices.data(), mended.vertices.data(),
                             plain.vertices.size() * sizeof(Point2)));
  }
  EXPECT_GT(same, 50) << refused << " runs refused a flip";
}

// --- input preparation -----------------------------------------------------------------------

struct Prepared {
  bool changed = false;
  std::vector<Point2> points;
  std::vector<OutlineEdge> edges;
};

// Runs one preparation step in a frame and copies its output. A step returns false when it has
// nothing to change; the output arrays are then not read, and points and edges stay empty, so
// callers look at changed first.
template <typename Step>
Prepared RunStep(const std::vector<Point2>& points, const std::vector<OutlineEdge>& edges,
                 Step step) {
  NativeArray p = Make(points), e = Make(edges);
  NativeArray outP{}, outE{};
  Prepared result;
  const auto failure = RunInFrame([&] { result.changed = step(p, e, &outP, &outE); });
  EXPECT_EQ(failure.typeName, "") << failure.message;
  if (result.changed) {
    result.points = Read<Point2>(outP, outP.length);
    if (outE.buffer != nullptr || outE.length == 0)
      result.edges = Read<OutlineEdge>(outE, outE.length);
    // Centring writes only points, so the edge array may still be zeroed at this stage.
    DisposeIfPresent(&outP);
    DisposeIfPresent(&outE);
  }
  DisposeArray(&p);
  DisposeArray(&e);
  return result;
}

Prepared Merge(const std::vector<Point2>& points, const std::vector<OutlineEdge>& edges) {
  return RunStep(points, edges, [](auto& p, auto& e, auto* op, auto* oe) {
    return MergeCoincidentPoints(p, e, 4, op, oe);
  });
}
Prepared Split(const std::vector<Point2>& points, const std::vector<OutlineEdge>& edges) {
  return RunStep(points, edges, [](auto& p, auto& e, auto* op, auto* oe) {
    return SplitAndCancelEdges(p, e, 4, op, oe);
  });
}
Prepared Centre(const std::vector<Point2>& points) {
  return RunStep(points, {},
                 [](auto& p, auto&, auto* op, auto*) { return CentreFarPoints(p, 4, op); });
}

std::vector<float> Coordinates(const std::vector<Point2>& points) {
  std::vector<float> flat;
  for (const Point2& p : points) {
    flat.push_back(p.x);
    flat.push_back(p.y);
  }
  return flat;
}

TEST_F(FillPhases, CoincidentPointsMergeIntoTheirFirstOccurrence) {
  // A square whose fifth vertex repeats the first.
  Prepared m = Merge({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, Loop(0, 5));
  ASSERT_TRUE(m.changed);
  EXPECT_THAT(Coordinates(m.points), ElementsAre(0, 0, 1, 0, 1, 1, 0, 1));
  EXPECT_THAT(Flat(m.edges), ElementsAre(0, 1, 1, 2, 2, 3, 3, 0));  // 4-0 dropped
  // -0.0 and 0.0 are one position; NaN never equals anything.
  const float nan = std::nanf("");
  m = Merge({{nan, 0}, {0, 0}, {nan, 0}, {-0.0f, 0}, {2, 2}}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
  ASSERT_TRUE(m.changed);
  EXPECT_EQ(m.points.size(), 4u);
  // Point 3 (-0.0) merges into point 1, and the last point moves up from 4 to 3. Edge 2-3
  // therefore becomes 2-1 and 3-4 becomes 1-3. The two NaN points remain separate.
  EXPECT_THAT(Flat(m.edges), ElementsAre(0, 1, 1, 2, 2, 1, 1, 3));
  EXPECT_FALSE(Merge({{0, 0}, {1, 0}, {0, 1}}, Loop(0, 3)).changed);
}

TEST_F(FillPhases, EdgesSplitAtPointsOnThemAndOverlapsCancel) {
  // Point 3 lies on edge 0-1; the pieces follow the edge.
  Prepared s = Split({{0, 0}, {4, 0}, {2, 3}, {1, 0}, {3, 0}}, {{0, 1}, {1, 2}, {2, 0}, {3, 4}});
  ASSERT_TRUE(s.changed);
  // 0-1 becomes 0-3, 3-4, 4-1; the separate 3-4 edge cancels its piece.
  EXPECT_THAT(Flat(s.edges), ElementsAre(0, 3, 4, 1, 1, 2, 2, 0));
  // Cancelling the middle piece removes no point, because 3 and 4 are still ends of the remaining
  // pieces 0-3 and 4-1.
  EXPECT_EQ(s.points.size(), 5u);
  // A repeated edge occurring three times stays once, twice cancels, and points left without
  // edges are dropped.
  s = Split({{0, 0}, {1, 0}, {0, 1}, {5, 5}, {6, 5}},
            {{0, 1}, {1, 2}, {2, 0}, {1, 0}, {0, 1}, {3, 4}, {4, 3}});
  ASSERT_TRUE(s.changed);
  // Edge 0-1 occurs three times, counting 1-0, and an odd count keeps one copy in its first place
  // and direction. 3-4 and 4-3 make an even count and vanish, and points 3 and 4 go with them.
  EXPECT_THAT(Flat(s.edges), ElementsAre(0, 1, 1, 2, 2, 0));
  EXPECT_EQ(s.points.size(), 3u);
  // Points off the edges, or beyond their ends on the same line, change nothing.
  EXPECT_FALSE(Split({{0, 0}, {2, 0}, {1, 1}, {3, 0}}, {{0, 1}, {1, 2}, {2, 0}, {3, 3}}).changed);
  // Vertical edges split along y.
  s = Split({{0, 0}, {0, 4}, {-1, 2}, {0, 3}, {0, 1}}, {{0, 1}, {1, 2}, {2, 0}, {3, 4}});
  ASSERT_TRUE(s.changed);
  // Pieces follow the position along the edge, not the point numbers: 0-1 becomes 0-4, 4-3, 3-1.
  // The separate edge 3-4 then cancels 4-3 although it runs the other way.
  EXPECT_THAT(Flat(s.edges), ElementsAre(0, 4, 3, 1, 1, 2, 2, 0));
}

TEST_F(FillPhases, FarPointsAreMovedToTheOriginInDouble) {
  Prepared c = Centre({{1000, 1000}, {1001, 1000}, {1001, 1001}});
  ASSERT_TRUE(c.changed);
  // The centre of the bounding box, (1000.5, 1000.5), is subtracted from each point.
  EXPECT_THAT(Coordinates(c.points), ElementsAre(-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f));
  EXPECT_FALSE(Centre({{0, 0}, {1, 0}, {1, 1}}).changed);
  EXPECT_FALSE(Centre({{100, 0}, {102, 0}, {102, 2}}).changed);  // 101 < 128 * 1
  EXPECT_TRUE(Centre({{100, 0}, {101, 0}, {101, 1}}).changed);   // 100.5 > 128 * 0.5
  EXPECT_TRUE(Centre({{5, 5}, {5, 5}, {5, 5}}).changed);         // zero extent, centre off 0
  EXPECT_FALSE(Centre({{0, 0}, {0, 0}, {0, 0}}).changed);
  // An infinite coordinate leaves no finite centre to subtract, so the points stay as they are.
  EXPECT_FALSE(Centre({{1000, 1000}, {1001, std::numeric_limits<float>::infinity()}}).changed);
}

// --- FillInterior against the plain tessellator ----------------------------------------------

struct FillRun {
  std::vector<QuadVertex> vertices;
  std::vector<int32_t> indices;
  int32_t fillStart = -1, fillCount = -1;
};

// Calls the export the way a host would and copies out the new vertices, the indices and the range
// of the fill. A failure jumps back to the setjmp below and is recorded as a test failure.
FillRun RunFill(const fill_test::Mesh& mesh) {
  NativeArray v = Make(mesh.vertices), i = Make(mesh.indices), e = Make(mesh.edges);
  NativeArray rv{}, ri{};
  FillRun run;
  // The export links its own frame record, as a host call would.
  std::jmp_buf jump;
  S().jump = &jump;
  if (setjmp(jump) == 0) {
    FillInteriorInFrame(&v, &i, &e, &rv, &ri, &run.fillStart, &run.fillCount);
  } else {
    ADD_FAILURE() << S().failure.typeName << " " << S().failure.message;
  }
  // The jump buffer lives on this function's stack, so the shared pointer to it has to be cleared
  // before returning.
  S().jump = nullptr;
  run.vertices = Read<QuadVertex>(rv, rv.length);
  run.indices = Read<int32_t>(ri, ri.length);
  for (NativeArray* a : {&v, &i, &e, &rv, &ri}) DisposeIfPresent(a);
  return run;
}

// Inputs without coincident points, points on edges, repeated edges or a far position are
// handed on unchanged: FillInterior gives exactly the tessellator's result on its point list.
TEST_F(FillPhases, UntouchedInputsFillExactlyAsThePlainTessellator) {
  std::mt19937 random(11);
  int compared = 0;
  for (int k = 0; k < 40; ++k) {
    fill_test::Outline outline = {fill_test::StarRing(random, 0, 0, 0.6, 1.0, 5 + k % 17)};
    if (k % 2 == 0) outline.push_back(fill_test::StarRing(random, 0, 0, 0.1, 0.4, 4 + k % 5));
    const fill_test::Mesh mesh = fill_test::MeshOf(outline);
    const Tessellation plain = RunTessellate(PointsOf(outline), EdgesOf(outline), kPlain);
    const Tessellation mended = RunTessellate(PointsOf(outline), EdgesOf(outline), kMended);
    // FillInterior is compared with the plain result, which the mended rules reproduce only when
    // no flip was refused.
    if (mended.refusedFlips > 0) continue;
    compared += 1;
    const FillRun fill = RunFill(mesh);
    const int32_t v = static_cast<int32_t>(mesh.vertices.size());
    ASSERT_EQ(fill.fillCount, static_cast<int32_t>(plain.indices.size())) << k;
    EXPECT_EQ(fill.fillStart, static_cast<int32_t>(mesh.indices.size()));
    for (size_t j = 0; j < plain.indices.size(); ++j) {
      // Fill indices point at vertices appended after the mesh's own, hence the shift by v. A
      // single ring of 5 points has 5 + 4 * 5 = 25 mesh vertices and 6 * 5 = 30 indices, so its
      // fill starts at index 30 and tessellator vertex 0 becomes 25.
      EXPECT_EQ(fill.indices[fill.fillStart + j], plain.indices[j] + v);
    }
    ASSERT_EQ(fill.vertices.size(), mesh.vertices.size() + plain.vertices.size());
    for (size_t j = 0; j < plain.vertices.size(); ++j) {
      const QuadVertex& q = fill.vertices[v + j];
      // Reads both coordinates at once, which relies on positionY following positionX directly, as
      // x and y do in Point2.
      EXPECT_EQ(std::memcmp(&q.positionX, &plain.vertices[j], sizeof(Point2)), 0);
    }
  }
  EXPECT_GT(compared, 30);
}

}  // namespace

namespace {

// Sums only the fill's own index range; the triangles before fillStart belong to the outline edges
// and would distort the area.
double FillRunArea(const FillRun& run) {
  double area = 0;
  for (int32_t k = run.fillStart; k + 2 < run.fillStart + run.fillCount; k += 3) {
    const QuadVertex &a = run.vertices[run.indices[k]], &b = run.vertices[run.indices[k + 1]],
                     &c = run.vertices[run.indices[k + 2]];
    area += std::fabs(fill_test::TriangleArea(
        {a.positionX, a.positionY}, {b.positionX, b.positionY}, {c.positionX, c.positionY}));
  }
  return area;
}

// What each mend is for: the plain tessellator on the raw point list comes out empty, partial
// or aborts; FillInterior fills the even-odd area.
TEST_F(FillPhases, InputsThePlainTessellatorCannotFill) {
  // The closed shapes repeat their first point, which adds a coincident point and a zero-length
  // closing edge. The hole's corner (0, 2) lies on the square's left side, where the outline has
  // no vertex, and the expected area is 16 - 2 = 14. plainFailure is empty where the plain run
  // ends without a host failure.
  const struct {
    const char* name;
    fill_test::Outline outline;
    const char* plainFailure;
  } cases[] = {
      {"closed square", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}}, ""},
      {"closed triangle", {{{0, 0}, {2, 0}, {1, 1}, {0, 0}}}, "System.IndexOutOfRangeException"},
      {"hole touching the outline",
       {fill_test::RectangleRing(0, 0, 4, 4), {{0, 2}, {2, 1}, {2, 3}}},
       ""},
      {"octagon at (62, 0)", {fill_test::RegularRing(62, 0, 1, 8)}, ""},
      {"24-gon at (200, 140)", {fill_test::RegularRing(200, 140, 100, 24)}, ""},
  };
  for (const auto& c : cases) {
    const Tessellation plain = RunTessellate(PointsOf(c.outline), EdgesOf(c.outline), kPlain);
    const double area = fill_test::EvenOddArea(c.outline);
    EXPECT_EQ(plain.failure, c.plainFailure) << c.name;
    // An empty plain result has area 0 and fails the comparison as intended. Writing it as a
    // negated "less than" also counts a NaN area as a mismatch.
    EXPECT_FALSE(std::fabs(FillArea(plain) - area) < 1e-4 * area) << c.name;
    EXPECT_NEAR(FillRunArea(RunFill(fill_test::MeshOf(c.outline))), area, 1e-4 * area) << c.name;
  }
}

// Far outlines are tessellated at the origin: an outline centred on the origin and its copy
// moved by an exactly representable offset fill with the same triangles, and the moved fill is
// written at the moved points.
TEST_F(FillPhases, FarOutlinesFillAsTheirCopyAtTheOrigin) {
  std::mt19937 random(5);
  for (int k = 0; k < 12; ++k) {
    // The hole's radii stay at or below 0.4 and the rectangle's half height is 0.5, so the hole
    // never touches the outline. The rectangle is centred on 0, so this copy needs no centring.
    fill_test::Outline near = {fill_test::RectangleRing(-1, -0.5, 1, 0.5, 2 + k % 5),
                               fill_test::StarRing(random, 0, 0, 0.1, 0.4, 5 + k % 7)};
    for (auto& ring : near) {
      // Multiples of 1/64 can be added to offsets up to 2^17 without rounding, since a float holds
      // 24 significant bits. Arbitrary coordinates would lose low bits even at the smaller
      // offsets, and the two copies would no longer be the same shape.
      for (auto& p : ring) p = {std::round(p.x * 64) / 64, std::round(p.y * 64) / 64};
    }
    // The larger half extent of the outline is 1, so centring starts beyond a distance of 128, and
    // even the smallest offset, 256, is past it.
    const double offset = std::ldexp(1.0, 8 + k);  // 256 to 2^19 sizes away
    const fill_test::Outline far = fill_test::Moved(near, offset, -offset);
    const FillRun atOrigin = RunFill(fill_test::MeshOf(near));
    const FillRun moved = RunFill(fill_test::MeshOf(far));
    ASSERT_GT(atOrigin.fillCount, 0) << k;
    // Covers the outline's own indices as well as the fill's, so both runs must also append their
    // vertices in the same order.
    EXPECT_EQ(moved.indices, atOrigin.indices) << k;
    ASSERT_EQ(moved.vertices.size(), atOrigin.vertices.size()) << k;
    for (size_t j = 0; j < moved.vertices.size(); ++j) {
      // The expected value is added in double and then rounded to float, the same way Moved rounds
      // the input points.
      EXPECT_EQ(moved.vertices[j].positionX,
                static_cast<float>(atOrigin.vertices[j].positionX + offset));
      EXPECT_EQ(moved.vertices[j].positionY,
                static_cast<float>(atOrigin.vertices[j].positionY - offset));
    }
  }
}

}  // namespace
