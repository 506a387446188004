// The tessellator against the oracle's, both linked with the fake host, on raw point and edge
// sets that FillInterior's preparation would never hand on: repeated points, points on edges,
// repeated and crossing edges, NaN, few points with many edges. Under the plain rules and the
// mended ones the index lists, the vertex counts, the rewritten edges, the refused flips and the
// failures must be the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "fake_host.h"
#include "fill/driver.h"
#include "fill/flip.h"
#include "fill_arrays.h"
#include "fill_diff_cases.h"
#include "fill_geometry.h"
#include "fill_oracle/tess_types.h"

namespace {

using namespace outline2d;
using fake_host::RunInFrame;
using fill_test::Make;
using fill_test::Read;

struct TessRun {
  std::vector<int32_t> indices;
  int32_t vertexCount = 0, edgeCount = 0, refusedFlips = 0, restarts = 0, fanFallback = 0;
  std::vector<OutlineEdge> edges;  // as the run left them
  std::string failure;
};

TessRun RunLibrary(const std::vector<Point2>& points, const std::vector<OutlineEdge>& edges,
                   TessRules rules) {
  fake_host::Reset();
  NativeArray p = Make(points), e = Make(edges), indices{};
  TessRun run;
  TessOutput out{};
  const auto failure = RunInFrame([&] { out = Tessellate(4, rules, p, e, &indices); });
  run.failure = failure.typeName + failure.message;
  if (run.failure.empty()) {
    run.indices = Read<int32_t>(indices, out.indexCount);
    run.vertexCount = out.vertexCount;
    run.edgeCount = out.edgeCount;
    run.refusedFlips = out.refusedFlips;
    run.restarts = out.restarts;
    run.fanFallback = out.fanFallback;
  }
  run.edges = Read<OutlineEdge>(e, static_cast<int32_t>(edges.size()));
  fake_host::Reset();
  return run;
}

TessRun RunOracle(const std::vector<Point2>& points, const std::vector<OutlineEdge>& edges,
                  oracle::TessRules rules) {
  fake_host::Reset();
  const int32_t n = static_cast<int32_t>(std::max<size_t>(points.size(), 1));
  NativeArray p = Make(points), e = Make(edges);
  NativeArray vOut = CreateArrayOf<Point2>(4 * n, 4, kCleared);
  NativeArray iOut = CreateArrayOf<int32_t>(8 * n, 4, kCleared);
  NativeArray eOut = CreateArrayOf<OutlineEdge>(static_cast<int32_t>(edges.size()), 4, kCleared);
  TessRun run;
  oracle::TessOutput out{};
  const auto failure =
      RunInFrame([&] { out = oracle::Tessellate(4, rules, p, e, vOut, iOut, eOut); });
  run.failure = failure.typeName + failure.message;
  if (run.failure.empty()) {
    run.indices = Read<int32_t>(iOut, out.indexCount);
    run.vertexCount = out.vertexCount;
    run.edgeCount = out.edgeCount;
    run.refusedFlips = out.refusedFlips;
  }
  run.edges = Read<OutlineEdge>(e, static_cast<int32_t>(edges.size()));
  fake_host::Reset();
  return run;
}

struct RawCase {
  std::string name;
  std::vector<Point2> points;
  std::vector<OutlineEdge> edges;
};

RawCase RawOf(const std::string& name, const fill_test::Outline& outline) {
  RawCase c{name, {}, {}};
  for (const auto& ring : outline) {
    const int32_t first = static_cast<int32_t>(c.points.size());
    const int32_t n = static_cast<int32_t>(ring.size());
    for (int32_t i = 0; i < n; ++i) {
      c.points.push_back(ring[i]);
      c.edges.push_back({first + i, first + (i + 1) % n});
    }
  }
  return c;
}

std::vector<RawCase> RawCases(int count, int maxSize) {
  std::mt19937 random(77);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<RawCase> cases;
  for (int k = 0; k < count; ++k) {
    const int kind = k % fill_test::kGeneratedKinds;
    const int n = 3 + static_cast<int>(std::pow(unit(random), 3.0) * (maxSize - 3));
    RawCase c = RawOf("kind " + std::to_string(kind) + " #" + std::to_string(k),
                      fill_test::GeneratedOutline(random, kind, n));
    const int32_t points = static_cast<int32_t>(c.points.size());
    std::uniform_int_distribution<int32_t> any(0, points - 1);
    switch (k % 5) {
      case 1:  // repeated and reversed edges
        for (int j = 0; j < 1 + points / 8; ++j) {
          OutlineEdge e = c.edges[any(random)];
          if (j % 2 == 0) std::swap(e.start, e.end);
          c.edges.push_back(e);
        }
        break;
      case 2:  // crossing chords
        for (int j = 0; j < 1 + points / 10; ++j) c.edges.push_back({any(random), any(random)});
        break;
      case 3:  // loose points, some on top of others
        for (int j = 0; j < 1 + points / 6; ++j) {
          c.points.push_back(j % 2 == 0 ? c.points[any(random)]
                                        : Point2{float(unit(random)), float(unit(random))});
        }
        break;
      default:
        break;
    }
    cases.push_back(c);
  }
  // Few points, many edges: full chain lists, long boundary lists, the flip stack's refusal.
  for (int k = 0; k < 12; ++k) {
    RawCase c{"dense #" + std::to_string(k), {}, {}};
    const int32_t n = 3 + k;
    for (int32_t i = 0; i < n; ++i) c.points.push_back({float(unit(random)), float(unit(random))});
    std::uniform_int_distribution<int32_t> any(0, n - 1);
    for (int32_t j = 0; j < 10 * n; ++j) c.edges.push_back({any(random), any(random)});
    cases.push_back(c);
  }
  // Nearly cocircular points off the origin: the plain circle test flips back and forth.
  cases.push_back(RawOf("octagon at (62, 0)", {fill_test::RegularRing(62, 0, 1, 8)}));
  cases.push_back(RawOf("24-gon at (200, 140)", {fill_test::RegularRing(200, 140, 100, 24)}));
  // Points on many copies of one segment join every copy's chain and are never dropped: more
  // live boundary ids than the compact room holds.
  for (const int copies : {8, 40}) {
    RawCase c{"stacked segment x" + std::to_string(copies), {{0, 0}, {100, 0}, {50, 30}}, {}};
    for (int j = 0; j < copies; ++j) c.edges.push_back({0, 1});
    c.edges.push_back({1, 2});
    c.edges.push_back({2, 0});
    for (int i = 1; i < 100; ++i) c.points.push_back({float(i), 0});
    cases.push_back(c);
  }
  // Three points in a row off the origin: a noisy flip there would give an edge to a second
  // triangle, and the flips go back to the fans.
  cases.push_back({"row of three at (4000, 1)",
                   {{4000, 1}, {4002, 1}, {4000.0437f, 1}, {4002, 2}, {4000, 0}},
                   {{4, 1}, {1, 3}, {2, 0}, {3, 0}, {4, 3}}});
  cases.push_back({"no edges", {{0, 0}, {1, 0}, {0, 1}}, {}});
  cases.push_back({"nan", {{0, 0}, {NAN, 0}, {1, 1}, {2, 0}}, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}});
  cases.push_back({"bad edge", {{0, 0}, {1, 0}, {0, 1}}, {{0, 1}, {1, 5}, {2, 0}}});
  return cases;
}

// A few points on a small grid, some nudged off it, near the origin or far from it, with random
// edges: repeated points, points on edges, collinear runs, and constraint edges that cross, so
// that the sweep leaves some out and a flip can make one its diagonal.
std::vector<RawCase> SmallGridCases(int count) {
  std::mt19937 random(31);
  std::vector<RawCase> cases;
  for (int k = 0; k < count; ++k) {
    RawCase c{"small grid #" + std::to_string(k), {}, {}};
    const int32_t n = 4 + static_cast<int32_t>(random() % 10);
    const uint32_t grid = 2 + random() % 4;
    for (int32_t i = 0; i < n; ++i) {
      float x = float(random() % grid), y = float(random() % grid);
      if (random() % 3 == 0) x += float(random() % 1000) * 1e-4f;
      c.points.push_back({x * (k % 7 == 0 ? 1000.0f : 1.0f) + (k % 5 == 0 ? 4000.0f : 0.0f), y});
    }
    const int32_t m = 1 + static_cast<int32_t>(random() % (2 * n));
    for (int32_t j = 0; j < m; ++j) {
      c.edges.push_back({static_cast<int32_t>(random() % n), static_cast<int32_t>(random() % n)});
    }
    cases.push_back(c);
  }
  return cases;
}

// What the runs of a set covered.
struct Coverage {
  int compared = 0, filled = 0, failed = 0, refused = 0, restarted = 0;
  int fallbacks[4] = {0, 0, 0, 0};  // by FanFallback; a point beyond the fans always fails
};

// Runs every case under both rule sets on the library and the oracle, and demands the same
// results.
void CompareOnCases(const std::vector<RawCase>& cases, Coverage* coverage) {
  for (const RawCase& c : cases) {
    for (const bool mended : {false, true}) {
      const TessRun library = RunLibrary(c.points, c.edges, TessRules{mended, mended});
      const TessRun oracle = RunOracle(c.points, c.edges, oracle::TessRules{mended, mended});
      const std::string name = c.name + (mended ? " mended" : " plain");
      ASSERT_EQ(library.failure, oracle.failure) << name;
      ASSERT_EQ(library.indices, oracle.indices) << name;
      ASSERT_EQ(library.vertexCount, oracle.vertexCount) << name;
      ASSERT_EQ(library.edgeCount, oracle.edgeCount) << name;
      ASSERT_EQ(library.refusedFlips, oracle.refusedFlips) << name;
      // After a failure the edges are the caller's scratch, which nobody reads again.
      const bool sameEdges =
          library.edges.size() == oracle.edges.size() &&
          (library.edges.empty() || std::memcmp(library.edges.data(), oracle.edges.data(),
                                                library.edges.size() * sizeof(OutlineEdge)) == 0);
      ASSERT_TRUE(!library.failure.empty() || sameEdges) << name;
      coverage->compared += 1;
      coverage->filled += library.indices.empty() ? 0 : 1;
      coverage->failed += library.failure.empty() ? 0 : 1;
      coverage->refused += library.refusedFlips > 0 ? 1 : 0;
      coverage->restarted += library.restarts > 0 ? 1 : 0;
      if (library.failure.empty()) coverage->fallbacks[library.fanFallback] += 1;
    }
  }
}

void PrintCoverage(const Coverage& c) {
  std::printf("%d runs compared: %d filled, %d failed, %d refused a flip, %d restarted\n",
              c.compared, c.filled, c.failed, c.refused, c.restarted);
  std::printf("flips on the map: %d; on the fans: %d (sweep repeats), %d (flip repeats)\n",
              c.fallbacks[kFallbackNone], c.fallbacks[kFallbackSweepRepeats],
              c.fallbacks[kFallbackFlipRepeats]);
}

TEST(FillTessellatorDifferential, RawInputsUnderBothRules) {
  const bool full = fill_test::FullDiffRun();
  Coverage c;
  CompareOnCases(RawCases(full ? 3000 : 300, full ? 1500 : 200), &c);
  if (HasFatalFailure()) return;
  PrintCoverage(c);
  // The comparison covers fills, failures, refused flips and runs that needed more room.
  EXPECT_GT(c.filled, c.compared / 2);
  EXPECT_GT(c.failed, 0);
  EXPECT_GT(c.refused, 0);
  EXPECT_GT(c.restarted, 0);
  // Both ways of flipping: the edge table, and the fans after each kind of fallback.
  EXPECT_GT(c.fallbacks[kFallbackNone], 0);
  EXPECT_GT(c.fallbacks[kFallbackSweepRepeats], 0);
  EXPECT_GT(c.fallbacks[kFallbackFlipRepeats], 0);
}

// Most of these fill nothing or fail; those that fill run both ways of flipping, and among them
// are flips that make a constraint edge their diagonal.
TEST(FillTessellatorDifferential, SmallGridsWithRandomEdges) {
  Coverage c;
  CompareOnCases(SmallGridCases(fill_test::FullDiffRun() ? 100000 : 10000), &c);
  if (HasFatalFailure()) return;
  PrintCoverage(c);
  EXPECT_GT(c.filled, c.compared / 10);
  EXPECT_GT(c.failed, 0);
  EXPECT_GT(c.fallbacks[kFallbackNone], 0);
  EXPECT_GT(c.fallbacks[kFallbackSweepRepeats], 0);
  EXPECT_GT(c.fallbacks[kFallbackFlipRepeats], 0);
}

// The circle test skips its square roots when the order of the squared distances already decides;
// it must still answer as the plain test does, bit for bit, on ordinary, cocircular, far-off,
// degenerate and arbitrary (NaN, infinite, subnormal) inputs.
TEST(FillTessellatorDifferential, CircleTestAnswersAsThePlainOne) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> unit(-1, 1);
  auto coordinate = [&](int kind) {
    switch (kind) {
      case 0:
        return unit(random) * 1000.0f;
      case 1:
        return std::round(unit(random) * 8.0f);  // a small grid: cocircular and collinear sets
      case 2:
        return 4000.0f + std::round(unit(random) * 16.0f) * 0.25f;
      default: {
        const uint32_t bits = random();
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
      }
    }
  };
  int differing = 0, inside = 0;
  for (int k = 0; k < 400000; ++k) {
    Point2 p[4];
    for (Point2& q : p) q = {coordinate(k % 4), coordinate(k % 4)};
    if (k % 7 == 0) p[3] = p[k % 3];  // the test point on a corner
    if (k % 11 == 0) p[1] = p[0];     // two corners in one place
    const bool library = InCircleExceeds(p[0], p[1], p[2], p[3]);
    differing += library != oracle::InCircleExceeds(p[0], p[1], p[2], p[3]) ? 1 : 0;
    inside += library ? 1 : 0;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inside, 10000);  // both answers occur
}

}  // namespace
