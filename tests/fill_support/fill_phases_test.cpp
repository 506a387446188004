// The library's tessellator phases linked directly with a fake host: event order, chain
// searches, boundary lists, fans and the constraint set, the circle tests and the flip stack,
// the flips and the flood on both of their meshes (the edge table and the fans), the driver, and
// FillInterior against the plain tessellator.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <set>

#include "abi/boundary.h"
#include "fake_host.h"
#include "fill/classify.h"
#include "fill/driver.h"
#include "fill/edge_map.h"
#include "fill/fans.h"
#include "fill/fill_interior.h"
#include "fill/flip.h"
#include "fill/stable_sort.h"
#include "fill/sweep.h"
#include "fill/workspace.h"
#include "fill_arrays.h"
#include "fill_geometry.h"

using namespace outline2d;
using fake_host::RunInFrame;
using fake_host::S;
using fill_test::Flat;
using fill_test::Loop;
using fill_test::Make;
using fill_test::Read;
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

// Scratch over a test's own storage, as the phases read it: its elements and its length.
template <typename T>
Scratch<T> Over(std::vector<T>& storage) {
  NativeArray array{};
  array.buffer = storage.data();
  array.length = static_cast<int32_t>(storage.size());
  array.maxIndex = array.length - 1;
  return Scratch<T>{array, storage.data()};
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
  NativeArray p = Make(points), e = Make(edges), indices{};
  TessOutput out{};
  const int liveBefore = S().liveBlocks;
  const auto failure = RunInFrame([&] { out = Tessellate(4, rules, p, e, &indices); });
  Tessellation t{Read<int32_t>(indices, out.indexCount), Read<Point2>(p, out.vertexCount),
                 Read<OutlineEdge>(e, out.edgeCount), out.refusedFlips, failure.typeName};
  if (!failure.typeName.empty()) S().liveBlocks = liveBefore;  // a failure leaves its arrays
  for (NativeArray* a : {&p, &e, &indices}) DisposeIfPresent(a);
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

// A workspace as a run makes it, for `points` points (a problem of `size` points and edges).
void StartWorkspace(TessWorkspace* workspace, int32_t points, TessRules rules = kPlain,
                    bool fansOnly = false, int64_t size = 64) {
  ClearWorkspace(workspace, kAllocatorPersistent, rules, 1, fansOnly, size);
  workspace->pointCount = points;
}

// Hands the workspace the triangles as the sweep would leave them.
void GiveTriangles(TessWorkspace* workspace, const std::vector<TessTriangle>& triangles) {
  const int32_t n = static_cast<int32_t>(triangles.size());
  workspace->triangles = WorkspaceScratch<TessTriangle>(workspace, n);
  std::copy(triangles.begin(), triangles.end(), workspace->triangles.at);
  workspace->triangleCount = n;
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

// Events at one point are put in order by insertion on CompareEvents, as the sweep does for the
// edge events of one kind at a point.
TEST_F(FillPhases, EventsAtOnePointComePointsThenClosesThenOpensByTurnThenEdge) {
  const Point2 o{0, 0};
  std::vector<SweepEvent> events = {
      {o, {1, 1}, 3, kKindOpen},  {o, {1, -1}, 4, kKindOpen},  {o, {0, 0}, 5, kKindPoint},
      {o, {1, -1}, 2, kKindOpen}, {o, {-1, 0}, 1, kKindClose}, {{-1, 7}, {0, 0}, 0, kKindPoint},
  };
  InsertionSort(events.data(), 6, CompareEvents);
  std::vector<std::pair<int32_t, int32_t>> order;
  for (const SweepEvent& e : events) order.push_back({e.kind, e.id});
  EXPECT_THAT(order, ElementsAre(std::pair{0, 0}, std::pair{0, 5}, std::pair{1, 1}, std::pair{2, 2},
                                 std::pair{2, 4}, std::pair{2, 3}));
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

SweepChain ChainOver(Point2 from, Point2 to, int32_t edgeId) {
  return SweepChain{from, to, edgeId, IdList{-1, 0}, IdList{-1, 0}};
}

// A chain list over the test's storage, `count` chains in pool order.
struct Chains {
  std::vector<SweepChain> pool;
  std::vector<int32_t> order, freeSlots;
  ChainList list;
  Chains(std::vector<SweepChain> chains, int32_t count, int32_t limit)
      : pool(std::move(chains)), order(pool.size()), freeSlots(pool.size()) {
    for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int32_t>(k);
    list = ChainList{Over(pool), Over(order), Over(freeSlots), 0, count, count, limit};
  }
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    for (int32_t k = 0; k < list.count; ++k) ids.push_back(ChainAt(list, k).edgeId);
    return ids;
  }
};

TEST_F(FillPhases, ChainSearchesFindTheChainBelowAndTheExactChain) {
  const Chains chains({ChainOver({-1, 1}, {-1, 0}, -1), ChainOver({0, 0}, {10, 0}, 0),
                       ChainOver({0, 5}, {10, 5}, 1)},
                      3, 24);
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
    EXPECT_EQ(FindChainBelow(chains.list, c.edge), c.below) << c.edge.from.y << " " << c.edge.id;
    EXPECT_EQ(FindChainExact(chains.list, c.edge), c.exact) << c.edge.from.y << " " << c.edge.id;
  }
  // Within the tolerance the geometric tests count as 0.
  EXPECT_EQ(CompareChainToEdge(ChainOver({0, 0}, {1, 1e-17f}, 4), SweepEdge{{0, 0}, {1, 0}, 6}),
            -2.0f);
}

TEST_F(FillPhases, InsertAndRemoveChainsShiftSlotsAndRefuseWhenFull) {
  Chains chains(std::vector<SweepChain>(4), 0, 4);
  ChainList* list = &chains.list;
  EXPECT_TRUE(InsertChainAt(list, 0, ChainOver({0, 0}, {1, 0}, 10)));
  EXPECT_TRUE(InsertChainAt(list, 0, ChainOver({0, 0}, {1, 0}, 11)));
  EXPECT_TRUE(InsertChainAt(list, 1, ChainOver({0, 0}, {1, 0}, 12)));
  EXPECT_FALSE(InsertChainAt(list, 1, ChainOver({0, 0}, {1, 0}, 13)));  // 3 >= 4 - 1
  EXPECT_EQ(list->count, 3);
  EXPECT_THAT(chains.Ids(), ElementsAre(11, 12, 10));
  RemoveChainAt(list, 0);
  EXPECT_THAT(chains.Ids(), ElementsAre(12, 10));
  // A closed chain's pool slot is the next one taken.
  EXPECT_TRUE(InsertChainAt(list, 2, ChainOver({0, 0}, {1, 0}, 14)));
  EXPECT_THAT(chains.Ids(), ElementsAre(12, 10, 14));
  EXPECT_EQ(list->poolUsed, 3);
  list->count = 4;
  RemoveChainAt(list, 0);  // count >= limit: nothing happens
  EXPECT_EQ(list->count, 4);
}

// An open event against a full chain list: the plain rules report success without the chain.
TEST_F(FillPhases, OpenChainOnAFullChainListFailsOnlyUnderTheMendedRules) {
  for (const TessRules rules : {kPlain, kMended}) {
    TessWorkspace workspace;
    StartWorkspace(&workspace, 4, rules);
    workspace.chainCapacity = 2;
    workspace.nodes = WorkspaceScratch<IdNode>(&workspace, 8);
    SweepChain first = ChainOver({-1, 1}, {-1, 0}, -1);
    ASSERT_TRUE(PushId(&workspace, &first.upperList, 7));
    Chains chains({first, {}}, 1, 2);
    bool opened = true;
    const auto failure = RunInFrame([&] {
      opened = OpenChain(&workspace, &chains.list, SweepEvent{{0, 0}, {1, 0}, 0, kKindOpen});
    });
    EXPECT_EQ(failure.typeName, "");
    EXPECT_EQ(opened, !rules.refuseFullChainList);
    EXPECT_EQ(chains.list.count, 1);
    // The chain below keeps the seam: its upper boundary is the one id again.
    EXPECT_EQ(chains.pool[0].upperList.count, 1);
    EXPECT_EQ(workspace.nodes.at[chains.pool[0].upperList.top].id, 7);
    ReleaseScratch(&workspace, &workspace.nodes);
    DisposeWorkspace(&workspace);
  }
}

// --- the sweep -------------------------------------------------------------------------------

TEST_F(FillPhases, SweepOfATriangleEmitsOneTriangleInTheLowerBoundaryOrder) {
  NativeArray points = Make(std::vector<Point2>{{0, 0}, {2, 0}, {1, 1}});
  NativeArray edges = Make(Loop(0, 3));
  TessWorkspace workspace;
  StartWorkspace(&workspace, 0);
  bool swept = false;
  RunInFrame([&] { swept = SweepTriangulate(&workspace, points, 3, edges, 3); });
  EXPECT_TRUE(swept);
  EXPECT_EQ(workspace.chainCapacity, 6);
  ASSERT_EQ(workspace.triangleCount, 1);
  const TessTriangle t = workspace.triangles.at[0];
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
  StartWorkspace(&workspace, 0);
  RunInFrame([&] { swept = SweepTriangulate(&workspace, points, 4, edges, 3); });
  EXPECT_TRUE(swept);
  EXPECT_EQ(workspace.triangleCount, 0);
  DisposeWorkspace(&workspace);

  StartWorkspace(&workspace, 0);
  RunInFrame([&] { swept = SweepTriangulate(&workspace, points, 4, none, 0); });
  EXPECT_FALSE(swept);
  // A failed sweep leaves only its triangle list, in the arena: disposing the workspace gives
  // the arena's one block back.
  S().calls.clear();
  DisposeWorkspace(&workspace);
  EXPECT_EQ(std::count(S().calls.begin(), S().calls.end(), "FreeTracked 4"), 1);
  S().calls.clear();
  DisposeWorkspace(&workspace);  // nothing left: no host call at all
  EXPECT_TRUE(S().calls.empty());
  for (NativeArray* a : {&points, &edges, &none}) DisposeArray(a);
}

TEST_F(FillPhases, TooManyTrianglesFailTheIndexCheck) {
  TessWorkspace workspace;
  StartWorkspace(&workspace, 3);
  workspace.triangleCount = kTriangleCapacity;
  const auto failure = RunInFrame([&] { EmitTriangle(&workspace, 0, 1, 2); });
  EXPECT_EQ(failure.typeName, "System.IndexOutOfRangeException");
  EXPECT_EQ(failure.message, "Index 21845 is out of range of '21845' Length.");
  DisposeWorkspace(&workspace);
}

// Past the compact room the sweep does not fail: it marks the run out of room, so that it starts
// again with more.
TEST_F(FillPhases, TrianglesPastTheCompactRoomMarkTheRunOutOfRoom) {
  TessWorkspace workspace;
  StartWorkspace(&workspace, 3);
  GiveTriangles(&workspace, {{0, 1, 2}});
  EXPECT_FALSE(workspace.outOfRoom);
  EXPECT_FALSE(EmitTriangle(&workspace, 0, 1, 2));
  EXPECT_TRUE(workspace.outOfRoom);
  ReleaseScratch(&workspace, &workspace.triangles);
  DisposeWorkspace(&workspace);
}

// --- fans and the constraint set -------------------------------------------------------------

// A workspace holding the given triangles as the sweep leaves them, the constraint set of
// `constraint`, and either the fans or the edge table (`mapped`), as the flips would.
struct MeshWorkspace {
  TessWorkspace workspace;
  NativeArray edges;
  MeshWorkspace(const std::vector<TessTriangle>& triangles,
                const std::vector<OutlineEdge>& constraint, int32_t points, bool mapped = false) {
    StartWorkspace(&workspace, points);
    GiveTriangles(&workspace, triangles);
    edges = Make(constraint);
    RunInFrame([&] {
      BuildConstraintSet(&workspace, edges, static_cast<int32_t>(constraint.size()));
      if (mapped) {
        ASSERT_TRUE(MapSweepTriangles(&workspace, &workspace.edgeMap));
      } else {
        BuildFans(&workspace);
      }
    });
  }
  ~MeshWorkspace() {
    DisposeWorkspace(&workspace);
    DisposeArray(&edges);
  }
  std::vector<int32_t> Fan(int32_t point) const {
    const VertexFan& fan = FanOf(workspace, point);
    const PointIndex* entries = FanEntries(workspace, fan);
    return std::vector<int32_t>(entries, entries + fan.used);
  }
};

TEST_F(FillPhases, FansOfOneTriangleAndTheirApexes) {
  MeshWorkspace f({{0, 1, 2}}, {{3, 1}, {1, 3}, {5, 5}, {2, 0}}, 6);
  EXPECT_EQ(f.workspace.halfEdgeCount, 3);
  EXPECT_THAT(f.Fan(0), ElementsAre(1, 2));
  EXPECT_THAT(f.Fan(1), ElementsAre(2, 0));
  EXPECT_THAT(f.Fan(2), ElementsAre(0, 1));
  EXPECT_EQ(ApexOf(f.workspace, 0, 1), 2);
  EXPECT_EQ(ApexOf(f.workspace, 1, 0), -1);
  // Keys sorted and unique; the caller's edges rewritten smaller end first.
  ASSERT_EQ(f.workspace.constraintCount, 3);
  std::vector<int32_t> keys;
  for (int32_t k = 0; k < 3; ++k) {
    keys.push_back(f.workspace.constraintEdges.at[k].lo);
    keys.push_back(f.workspace.constraintEdges.at[k].hi);
  }
  EXPECT_THAT(keys, ElementsAre(0, 2, 1, 3, 5, 5));
  EXPECT_THAT(Flat(Read<OutlineEdge>(f.edges, 4)), ElementsAre(1, 3, 1, 3, 5, 5, 0, 2));
  EXPECT_TRUE(IsConstraintEdge(f.workspace, 1, 3));
  EXPECT_TRUE(IsConstraintEdge(f.workspace, 5, 5));
  EXPECT_FALSE(IsConstraintEdge(f.workspace, 0, 1));
}

TEST_F(FillPhases, FanRemovalMovesTheLastPairIntoTheGap) {
  MeshWorkspace f({{0, 1, 2}, {0, 3, 4}, {5, 6, 7}}, {}, 9);
  EXPECT_EQ(f.workspace.constraintCount, 0);
  EXPECT_FALSE(IsConstraintEdge(f.workspace, 0, 1));
  EXPECT_THAT(f.Fan(0), ElementsAre(1, 2, 3, 4));
  FanRemoveTriangle(&f.workspace, 0, 9, 9);  // no such pair: nothing changes
  EXPECT_THAT(f.Fan(0), ElementsAre(1, 2, 3, 4));
  FanRemoveTriangle(&f.workspace, 0, 1, 2);
  EXPECT_THAT(f.Fan(0), ElementsAre(3, 4));
  FanAddTriangle(&f.workspace, 0, 1, 2);
  EXPECT_THAT(f.Fan(0), ElementsAre(3, 4, 1, 2));
  FanRemoveTriangle(&f.workspace, 0, 1, 2);
  EXPECT_THAT(f.Fan(0), ElementsAre(3, 4));
  EXPECT_TRUE(f.Fan(8).empty());  // no triangle uses 8
  EXPECT_EQ(ApexOf(f.workspace, 0, 8), -1);
}

// A fan that outgrows its window moves to the pool's end, keeping its pairs in order. (The other
// triangles give the plain window, halfEdgeCount, room for the new pairs.)
TEST_F(FillPhases, AFanThatOutgrowsItsWindowKeepsItsPairs) {
  MeshWorkspace f({{0, 1, 2}, {3, 4, 5}, {3, 4, 5}, {3, 4, 5}, {3, 4, 5}, {3, 4, 5}}, {}, 6);
  const int32_t start = FanOf(f.workspace, 0).start;
  const auto failure = RunInFrame([&] {
    for (int32_t k = 0; k < 6; ++k) FanAddTriangle(&f.workspace, 0, 1, 2);
  });
  EXPECT_EQ(failure.typeName, "");
  EXPECT_FALSE(f.workspace.outOfRoom);
  EXPECT_NE(FanOf(f.workspace, 0).start, start);
  EXPECT_THAT(f.Fan(0), ElementsAre(1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2));
  EXPECT_THAT(f.Fan(1), ElementsAre(2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0));
  EXPECT_THAT(f.Fan(3), ElementsAre(4, 5, 4, 5, 4, 5, 4, 5, 4, 5));
}

TEST_F(FillPhases, MoreKeysThanHalfEdgesFailTheIndexCheck) {
  TessWorkspace workspace;
  StartWorkspace(&workspace, 4);
  GiveTriangles(&workspace, {{0, 1, 2}});
  NativeArray edges = Make(std::vector<OutlineEdge>{{0, 1}, {1, 2}, {2, 0}, {0, 3}});
  const auto failure = RunInFrame([&] { BuildConstraintSet(&workspace, edges, 4); });
  EXPECT_EQ(failure.typeName, "System.IndexOutOfRangeException");
  EXPECT_EQ(failure.message, "Index 3 is out of range of '3' Length.");
  // Nothing runs after a failure; the key list was placed in the arena, which disposing the
  // workspace gives back whole.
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
  TessWorkspace workspace;
  StartWorkspace(&workspace, 3);
  std::vector<PointIndex> entries(6);
  FlipStack stack{Over(entries), 3, 6, -1, {}};
  EXPECT_TRUE(PushFlipPair(&workspace, &stack, 1, 2));  // 3 + 2 < 6
  EXPECT_EQ(stack.count, 5);
  EXPECT_THAT(entries, ElementsAre(0, 0, 0, 1, 2, 0));
  stack.count = 4;
  EXPECT_FALSE(PushFlipPair(&workspace, &stack, 1, 2));  // 4 + 2 would reach the capacity
  EXPECT_EQ(stack.count, 4);
  EXPECT_FALSE(workspace.outOfRoom);
  // Within the capacity but past the compact entries: the run must start again.
  stack.capacity = 100;
  stack.count = 5;
  EXPECT_FALSE(PushFlipPair(&workspace, &stack, 1, 2));
  EXPECT_TRUE(workspace.outOfRoom);
  DisposeWorkspace(&workspace);
}

// The triangles of the workspace after the flips, each from its smallest corner: the flips
// rewrite the sweep's list on the edge table, and hold them as fan pairs otherwise.
std::set<std::array<int32_t, 3>> TrianglesOf(const TessWorkspace& workspace) {
  std::set<std::array<int32_t, 3>> set;
  auto add = [&](int32_t a, int32_t b, int32_t c) {
    if (b < a && b < c) {
      set.insert({b, c, a});
    } else if (c < a && c < b) {
      set.insert({c, a, b});
    } else {
      set.insert({a, b, c});
    }
  };
  if (workspace.edgeMap.slots.at != nullptr) {
    for (int32_t t = 0; t < workspace.triangleCount; ++t) {
      const TessTriangle k = workspace.triangles.at[t];
      add(k.a, k.b, k.c);
    }
    return set;
  }
  for (int32_t i = 0; i < workspace.fans.array.length; ++i) {
    const VertexFan& fan = workspace.fans.at[i];
    const PointIndex* entries = FanEntries(workspace, fan);
    for (int32_t j = 0; j < fan.used; j += 2) add(i, entries[j], entries[j + 1]);
  }
  return set;
}

TEST_F(FillPhases, AFailingDiagonalIsFlippedUnlessConstrainedOnBothMeshes) {
  // The long diagonal 0-2 has point 3 well inside the circle through 0, 2 and 1.
  NativeArray points = Make(std::vector<Point2>{{0, 0}, {1, -1}, {10, 0}, {1, 1}});
  for (const bool fansOnly : {false, true}) {
    for (const bool constrained : {false, true}) {
      SCOPED_TRACE(std::string(fansOnly ? "fans" : "edge table") +
                   (constrained ? ", constrained" : ""));
      std::vector<OutlineEdge> constraint = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
      if (constrained) constraint.push_back({2, 0});
      TessWorkspace workspace;
      StartWorkspace(&workspace, 4, kPlain, fansOnly);
      workspace.points = ElementsOf<Point2>(points);
      workspace.edgeCount = static_cast<int32_t>(constraint.size());
      GiveTriangles(&workspace, {{0, 1, 2}, {0, 2, 3}});
      NativeArray edges = Make(constraint);
      bool flipped = false;
      RunInFrame([&] { flipped = FlipEdges(&workspace, edges); });
      EXPECT_TRUE(flipped);
      EXPECT_EQ(workspace.edgeMap.slots.at == nullptr, fansOnly);
      using T = std::array<int32_t, 3>;
      if (constrained) {
        EXPECT_EQ(TrianglesOf(workspace), (std::set<T>{{0, 1, 2}, {0, 2, 3}}));
      } else {
        EXPECT_EQ(TrianglesOf(workspace), (std::set<T>{{0, 1, 3}, {1, 2, 3}}));
      }
      EXPECT_THAT(Flat(Read<OutlineEdge>(edges, 4)), ElementsAre(0, 1, 1, 2, 2, 3, 0, 3));
      DisposeWorkspace(&workspace);
      DisposeArray(&edges);
    }
  }
  DisposeArray(&points);
}

// --- classification --------------------------------------------------------------------------

TEST_F(FillPhases, OneTriangleIsKeptOnlyWhenItsSidesAreConstraints) {
  for (const bool mapped : {false, true}) {
    for (const bool constrained : {true, false}) {
      SCOPED_TRACE(std::string(mapped ? "edge table" : "fans") +
                   (constrained ? ", constrained" : ""));
      MeshWorkspace f({{2, 0, 1}}, constrained ? Loop(0, 3) : std::vector<OutlineEdge>{}, 3,
                      mapped);
      int32_t kept = -1;
      Scratch<TessTriangle> result{};
      RunInFrame([&] { result = CollectInterior(&f.workspace, &kept); });
      EXPECT_EQ(kept, constrained ? 1 : 0);
      EXPECT_EQ(ElementsOf<int32_t>(f.workspace.triangleLabels)[0], constrained ? -1 : 1);
      if (constrained) {
        const TessTriangle t = result.at[0];
        EXPECT_THAT((std::array{t.a, t.b, t.c}), ElementsAre(0, 1, 2));  // smallest corner first
      }
      ReleaseScratch(&f.workspace, &result);
    }
  }
}

TEST_F(FillPhases, SquareWithConstraintSidesKeepsBothTriangles) {
  for (const bool mapped : {false, true}) {
    SCOPED_TRACE(mapped ? "edge table" : "fans");
    MeshWorkspace f({{0, 1, 2}, {0, 2, 3}}, Loop(0, 4), 4, mapped);
    int32_t kept = 0;
    Scratch<TessTriangle> result{};
    RunInFrame([&] { result = CollectInterior(&f.workspace, &kept); });
    EXPECT_EQ(kept, 2);
    EXPECT_THAT(Read<int32_t>(f.workspace.sideNeighbors, 6), ElementsAre(-1, -1, 1, 0, -1, -1));
    EXPECT_THAT(Read<int32_t>(f.workspace.sideConstrained, 6), ElementsAre(1, 1, 0, 0, 1, 1));
    ReleaseScratch(&f.workspace, &result);
  }
}

// A ring: the square hole inside the square outline; only the ring is inside.
TEST_F(FillPhases, RingLabelsAlternateAcrossTheOutlines) {
  const fill_test::Outline ring = {fill_test::RectangleRing(0, 0, 10, 10),
                                   fill_test::RectangleRing(3, 3, 7, 7)};
  NativeArray points = Make(PointsOf(ring));
  NativeArray edges = Make(EdgesOf(ring));
  TessWorkspace workspace;
  StartWorkspace(&workspace, 0);
  Scratch<TessTriangle> list{};
  int32_t kept = 0;
  RunInFrame([&] {
    ASSERT_TRUE(SweepTriangulate(&workspace, points, 8, edges, 8));
    ASSERT_TRUE(FlipEdges(&workspace, edges));
    list = CollectInterior(&workspace, &kept);
  });
  const int32_t n = workspace.triangleLabels.length;
  ASSERT_GT(kept, 0);
  const std::vector<int32_t> labels = Read<int32_t>(workspace.triangleLabels, n);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), -1), kept);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), 1), n - kept);
  // The kept triangles, in sorted order, each from its smallest corner, cover the ring.
  const auto segments = fill_test::SegmentsOf(ring);
  const auto pts = Read<Point2>(points, 8);
  double area = 0;
  for (int32_t t = 0; t < kept; ++t) {
    const TessTriangle& tri = list.at[t];
    EXPECT_LT(tri.a, std::min(tri.b, tri.c));
    if (t > 0) {
      EXPECT_LT(std::tie(list.at[t - 1].a, list.at[t - 1].b, list.at[t - 1].c),
                std::tie(tri.a, tri.b, tri.c));
    }
    const double cx = (pts[tri.a].x + pts[tri.b].x + pts[tri.c].x) / 3.0;
    const double cy = (pts[tri.a].y + pts[tri.b].y + pts[tri.c].y) / 3.0;
    EXPECT_TRUE(fill_test::InsideEvenOdd(segments, cx, cy)) << t;
    area += std::fabs(fill_test::TriangleArea(pts[tri.a], pts[tri.b], pts[tri.c]));
  }
  EXPECT_NEAR(area, fill_test::EvenOddArea(ring), 1e-9);
  ReleaseScratch(&workspace, &list);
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
  Tessellation t = RunTessellate({{0, 0}, {1, 0}}, {{0, 1}}, kPlain);
  EXPECT_TRUE(t.indices.empty() && t.vertices.empty() && t.edges.empty());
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

// --- FillInterior against the plain tessellator ----------------------------------------------

struct FillRun {
  std::vector<QuadVertex> vertices;
  std::vector<int32_t> indices;
  int32_t fillStart = -1, fillCount = -1;
};

FillRun RunFill(const fill_test::Mesh& mesh) {
  NativeArray v = Make(mesh.vertices), i = Make(mesh.indices), e = Make(mesh.edges);
  NativeArray rv{}, ri{};
  FillRun run;
  // In a frame record of its own, as the export runs it.
  const auto failure =
      RunInFrame([&] { FillInterior(&v, &i, &e, &rv, &ri, &run.fillStart, &run.fillCount); });
  EXPECT_EQ(failure.typeName, "") << failure.message;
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
