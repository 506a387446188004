// Splitting regions into calls: packing small regions, cutting large ones into pieces that tile
// them, and the guards on capacity and input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <polyclipping/clipper.hpp>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "outline2d/split.h"

using namespace outline2d::prepare;

namespace {

namespace cl = ClipperLib;

constexpr double kPi = std::numbers::pi;

Ring Square(float x0, float y0, float x1, float y1, bool clockwise = false) {
  if (clockwise) return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// `n` points around (cx, cy), each at a radius `radius(i)`.
template <typename Radius>
Ring Around(double cx, double cy, int n, Radius radius, bool clockwise = false) {
  Ring ring;
  for (int i = 0; i < n; ++i) {
    const double angle = (clockwise ? -2 : 2) * kPi * i / n;
    const double r = radius(i);
    ring.push_back({static_cast<float>(cx + r * std::cos(angle)),
                    static_cast<float>(cy + r * std::sin(angle))});
  }
  return ring;
}

Ring Circle(double cx, double cy, double r, int n, bool clockwise = false) {
  return Around(
      cx, cy, n, [r](int) { return r; }, clockwise);
}

// A circle whose radius wanders at every point by up to about half the spacing of its
// points: star-shaped, so still simple.
Ring NoisyCircle(double r, int n, bool clockwise = false, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> noise(-1, 1);
  return Around(
      0, 0, n, [&](int) { return r * (1 + 3 * noise(random) / n); }, clockwise);
}

// A star of `spikes` spikes reaching from radius 20 out to 100, each edge in `perEdge` steps.
Ring Star(int spikes, int perEdge) {
  Ring ring;
  for (int corner = 0; corner < 2 * spikes; ++corner) {
    const double a0 = kPi * corner / spikes, a1 = kPi * (corner + 1) / spikes;
    const double r0 = corner % 2 == 0 ? 100 : 20, r1 = corner % 2 == 0 ? 20 : 100;
    for (int step = 0; step < perEdge; ++step) {
      const double t = static_cast<double>(step) / perEdge;
      const double x = (1 - t) * r0 * std::cos(a0) + t * r1 * std::cos(a1);
      const double y = (1 - t) * r0 * std::sin(a0) + t * r1 * std::sin(a1);
      ring.push_back({static_cast<float>(x), static_cast<float>(y)});
    }
  }
  return ring;
}

// A square of side 10 * perSide holding a grid of perSide x perSide square holes of side 6.
std::vector<Ring> SquareWithHoles(int perSide) {
  const auto side = static_cast<float>(10 * perSide);
  std::vector<Ring> rings{Square(0, 0, side, side)};
  for (int i = 0; i < perSide; ++i) {
    for (int j = 0; j < perSide; ++j) {
      const auto x = static_cast<float>(10 * i + 2), y = static_cast<float>(10 * j + 2);
      rings.push_back(Square(x, y, x + 6, y + 6, true));
    }
  }
  return rings;
}

// A comb of `teeth` teeth pointing left, all their tips on the line x = 0.
Ring Comb(int teeth) {
  Ring ring{{5, 0}, {20, 0}, {20, static_cast<float>(2 * teeth)}};
  for (int t = teeth - 1; t >= 0; --t) {
    const auto y = static_cast<float>(2 * t);
    ring.insert(ring.end(),
                {{5, y + 2}, {5, y + 1.5f}, {0, y + 1.5f}, {0, y + 0.5f}, {5, y + 0.5f}});
  }
  return ring;
}

// A perSide x perSide checkerboard's dark squares of side 10, touching at their corners,
// each edge in `perEdge` steps.
std::vector<Ring> Checkerboard(int perSide, int perEdge) {
  std::vector<Ring> rings;
  for (int i = 0; i < perSide; ++i) {
    for (int j = (i % 2); j < perSide; j += 2) {
      Ring& ring = rings.emplace_back();
      const float x = 10.0f * static_cast<float>(i), y = 10.0f * static_cast<float>(j);
      const FloatPoint corners[] = {{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}};
      for (int c = 0; c < 4; ++c) {
        const FloatPoint a = corners[c], b = corners[(c + 1) % 4];
        for (int step = 0; step < perEdge; ++step) {
          const float t = static_cast<float>(step) / static_cast<float>(perEdge);
          ring.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
      }
    }
  }
  return rings;
}

// An hourglass as one ring through its waist twice: two triangles of side 100 meeting at a
// point, each edge in `perEdge` steps.
Ring Hourglass(int perEdge) {
  const FloatPoint corners[] = {{0, 0}, {100, 0}, {50, 100}, {100, 200}, {0, 200}, {50, 100}};
  Ring ring;
  for (int c = 0; c < 6; ++c) {
    const FloatPoint a = corners[c], b = corners[(c + 1) % 6];
    for (int step = 0; step < perEdge; ++step) {
      const float t = static_cast<float>(step) / static_cast<float>(perEdge);
      ring.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
  }
  return ring;
}

size_t Points(const Batch& batch) {
  size_t points = 0;
  for (const Ring& ring : batch.rings) points += ring.size();
  return points;
}

bool Same(const Ring& a, const Ring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  }
  return true;
}

// What every call must be: within the capacity, a feature for each ring, rings of at least 3
// points with an area, each passing a point once, none crossing another.
void ExpectWellFormed(const std::vector<Batch>& batches, int32_t maxPoints) {
  for (size_t b = 0; b < batches.size(); ++b) {
    SCOPED_TRACE("call " + std::to_string(b));
    const Batch& batch = batches[b];
    ASSERT_FALSE(batch.rings.empty());
    EXPECT_LE(Points(batch), static_cast<size_t>(maxPoints));
    EXPECT_EQ(batch.features.size(), batch.rings.size());
    for (const Ring& ring : batch.rings) {
      ASSERT_GE(ring.size(), 3u);
      EXPECT_NE(RingArea(ring), 0);
      std::vector<std::pair<float, float>> points;
      for (const FloatPoint& p : ring) points.emplace_back(p.x, p.y);
      std::sort(points.begin(), points.end());
      EXPECT_EQ(std::adjacent_find(points.begin(), points.end()), points.end())
          << "a ring passes a point twice";
    }
    size_t crossings = 0;
    FindCrossings(batch.rings, 1, crossings);
    EXPECT_EQ(crossings, 0u);
  }
}

// The fixed-point grid prepare.h describes for the rings: the finest whose steps keep every
// coordinate below 2^24 of them. The pieces are made on it, so their points land on it
// exactly, and the region's points round to where the cutting put them.
struct TestGrid {
  double scale;

  explicit TestGrid(const std::vector<Ring>& rings) {
    double maxAbs = 0;
    for (const Ring& ring : rings) {
      for (const FloatPoint& p : ring) {
        maxAbs = std::max({maxAbs, std::fabs(double{p.x}), std::fabs(double{p.y})});
      }
    }
    int exponent = 0;
    std::frexp(maxAbs, &exponent);
    scale = std::ldexp(1.0, 24 - exponent);
    while (maxAbs * scale > std::ldexp(1.0, 24) - 1) scale /= 2;
  }

  cl::Paths Paths(const std::vector<Ring>& rings) const {
    cl::Paths paths;
    for (const Ring& ring : rings) {
      cl::Path& path = paths.emplace_back();
      for (const FloatPoint& p : ring) {
        path.push_back({std::llround(p.x * scale), std::llround(p.y * scale)});
      }
    }
    return paths;
  }

  // What the even-odd fill of `rings` covers, as outer boundaries and holes.
  cl::Paths EvenOdd(const std::vector<Ring>& rings) const {
    cl::Clipper clipper;
    clipper.AddPaths(Paths(rings), cl::ptSubject, true);
    cl::Paths fill;
    clipper.Execute(cl::ctUnion, fill, cl::pftEvenOdd, cl::pftEvenOdd);
    return fill;
  }

  double Area(const cl::Paths& paths) const {
    double area = 0;
    for (const cl::Path& path : paths) area += cl::Area(path);
    return area / (scale * scale);
  }
};

// The calls tile the region: their fills don't overlap (their areas add up to the area of
// their union U) and U is the region R (|U| = |R| = |U ∩ R| leaves nothing of either outside
// the other).
void ExpectTiles(const std::vector<Batch>& batches, const std::vector<Ring>& region,
                 double relative) {
  const TestGrid grid(region);
  const cl::Paths whole = grid.EvenOdd(region);
  const double area = grid.Area(whole);
  double sum = 0;
  cl::Paths fills;
  for (const Batch& batch : batches) {
    const cl::Paths fill = grid.EvenOdd(batch.rings);
    sum += grid.Area(fill);
    fills.insert(fills.end(), fill.begin(), fill.end());
  }
  cl::Clipper join;
  join.AddPaths(fills, cl::ptSubject, true);
  cl::Paths united;
  join.Execute(cl::ctUnion, united, cl::pftNonZero, cl::pftNonZero);
  cl::Clipper meet;
  meet.AddPaths(united, cl::ptSubject, true);
  meet.AddPaths(whole, cl::ptClip, true);
  cl::Paths common;
  meet.Execute(cl::ctIntersection, common, cl::pftNonZero, cl::pftNonZero);

  const double tolerance = relative * area;
  EXPECT_NEAR(sum, grid.Area(united), tolerance) << "pieces overlap";
  EXPECT_NEAR(grid.Area(united), area, tolerance);
  EXPECT_NEAR(grid.Area(common), area, tolerance);
}

// ---------------------------------------------------------------------------------------------
// Packing

TEST(SplitPacking, SmallRegionsGoOnUnchangedInOrderWithinTheBudget) {
  // Regions of 20 points each, far apart.
  std::vector<Region> regions;
  for (int i = 0; i < 10; ++i) regions.push_back({{Circle(100.0 * i, 0, 10, 20)}, 100 + i});
  for (const int32_t maxPoints : {64, 100, 200, 1000}) {
    SCOPED_TRACE("capacity " + std::to_string(maxPoints));
    const std::vector<Batch> batches = SplitIntoCalls(regions, {maxPoints});
    ExpectWellFormed(batches, maxPoints);
    // Each call is as full as the budget lets it be.
    const size_t perCall = std::min<size_t>(static_cast<size_t>(maxPoints) / 20, regions.size());
    ASSERT_EQ(batches.size(), (regions.size() + perCall - 1) / perCall);
    size_t next = 0;
    for (const Batch& batch : batches) {
      EXPECT_TRUE(batch.rings.size() == perCall || &batch == &batches.back());
      EXPECT_FALSE(batch.reshaped);
      for (size_t r = 0; r < batch.rings.size(); ++r, ++next) {
        EXPECT_TRUE(Same(batch.rings[r], regions[next].rings.front())) << "region " << next;
        EXPECT_EQ(batch.features[r], regions[next].feature);
      }
    }
    EXPECT_EQ(next, regions.size());
  }
}

TEST(SplitPacking, RegionsShareACallOnlyWhenTheirBoxesAreApart) {
  const Ring unit = Square(0, 0, 1, 1);
  const std::vector<Ring> frame{Square(0, 0, 10, 10), Square(2, 2, 8, 8, true)};
  const Ring lShape{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}};
  struct Case {
    const char* name;
    std::vector<Ring> second;
    size_t calls;
  };
  const std::vector<Case> cases = {
      {"sharing an edge", {Square(1, 0, 2, 1)}, 2},
      {"sharing a corner", {Square(1, 1, 2, 2)}, 2},
      {"a hair apart", {Square(1.0001f, 0, 2, 1)}, 1},
      {"far apart", {Square(5, 5, 6, 6)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Batch> batches = SplitIntoCalls({{{unit}, 0}, {c.second, 1}}, {});
    ExpectWellFormed(batches, 6000);
    EXPECT_EQ(batches.size(), c.calls);
  }
  // Disjoint shapes whose boxes overlap: an island in a frame's hole, a square in an L's bend.
  EXPECT_EQ(SplitIntoCalls({{frame, 0}, {{Square(4, 4, 6, 6)}, 1}}, {}).size(), 2u);
  EXPECT_EQ(SplitIntoCalls({{{lShape}, 0}, {{Square(2, 2, 3, 3)}, 1}}, {}).size(), 2u);
  // Each region is checked against every one in the call, not only the last.
  const std::vector<Batch> three =
      SplitIntoCalls({{{unit}, 0}, {{Square(5, 5, 6, 6)}, 1}, {{Square(1, 0, 2, 1)}, 2}}, {});
  ASSERT_EQ(three.size(), 2u);
  EXPECT_EQ(three[0].features, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(three[1].features, (std::vector<int32_t>{2}));
}

TEST(SplitPacking, DropsWhatHasNoArea) {
  const Ring closedAgain{{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
  const std::vector<Region> regions = {
      {{}, 0},                                       // no rings
      {{{{0, 0}, {1, 1}}}, 1},                       // two points
      {{{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}, 2},       // all on a line
      {{closedAgain, {{5, 5}, {5, 5}, {5, 5}}}, 3},  // repeats, and a ring of one point
  };
  const std::vector<Batch> batches = SplitIntoCalls(regions, {});
  ExpectWellFormed(batches, 6000);
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_EQ(batches[0].rings.size(), 1u);
  EXPECT_TRUE(Same(batches[0].rings[0], Square(0, 0, 1, 1)));
  EXPECT_EQ(batches[0].features, (std::vector<int32_t>{3}));
}

TEST(SplitPacking, RefusesATinyCapacityAndNonFiniteCoordinates) {
  const std::vector<Region> regions{{{Square(0, 0, 1, 1)}, 0}};
  for (const int32_t maxPoints : {63, 1, 0, -1, std::numeric_limits<int32_t>::min()}) {
    EXPECT_THROW(SplitIntoCalls(regions, {maxPoints}), std::invalid_argument) << maxPoints;
  }
  EXPECT_EQ(SplitIntoCalls(regions, {64}).size(), 1u);
  for (const float bad :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    EXPECT_THROW(SplitIntoCalls({{{{{0, 0}, {1, 0}, {bad, 1}}}, 0}}, {}), std::invalid_argument);
  }
}

// ---------------------------------------------------------------------------------------------
// Cutting

// `relative`: how far, relative to the area, the pieces may stray from the region. Only the
// points added where the lines cross edges move (to the nearest grid point, by at most half a
// step). Where every edge is axis-aligned they land exactly; rings parted along their own
// diagonals (the circles, the stars) gain no new point at all; the comb's lines cross many
// long edges, each crossing nudging a sliver.
struct CutCase {
  const char* name;
  std::vector<Ring> rings;
  int32_t maxPoints;
  double relative = 1e-9;
};

std::vector<CutCase> CutCases() {
  return {
      {"noisy circle", {NoisyCircle(1000, 50'000)}, 6000},
      {"noisy circle, clockwise, at the least capacity", {NoisyCircle(1000, 5000, true)}, 64},
      {"square with 10 000 holes", SquareWithHoles(100), 6000, 1e-12},
      {"star of many points", {Star(100, 100)}, 1000, 1e-6},
      {"star of needles", {Star(1000, 1)}, 200, 1e-4},
      {"comb with its tips on one line", {Comb(3000)}, 500, 1e-12},
      {"disc in a ring's hole",
       {NoisyCircle(1000, 10'000, false, 2), NoisyCircle(800, 10'000, true, 3),
        NoisyCircle(600, 10'000, false, 4)},
       2000},
      {"checkerboard, its squares touching at corners", Checkerboard(20, 10), 1000, 1e-12},
      {"hourglass through its waist twice", {Hourglass(100)}, 400},
      {"far from the origin", {Circle(3e6, -2e6, 5000, 20'000)}, 3000},
  };
}

TEST(SplitCutting, PiecesFitAndTileTheRegion) {
  for (const CutCase& c : CutCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<Batch> batches = SplitIntoCalls({{c.rings, 7}}, {c.maxPoints});
    ExpectWellFormed(batches, c.maxPoints);
    EXPECT_GT(batches.size(), 1u);
    for (const Batch& batch : batches) {
      for (const int32_t feature : batch.features) ASSERT_EQ(feature, 7);
      // Every call holds pieces: edges along the cuts that the region did not have.
      EXPECT_TRUE(batch.reshaped);
    }
    ExpectTiles(batches, c.rings, c.relative);
  }
}

TEST(SplitCutting, EndsOnRegionsNoLineCanCut) {
  // Copies of one square: every point on a corner of the box, so no line parts them. Under
  // even-odd, pairs of copies cancel.
  for (const int copies : {100, 101}) {
    SCOPED_TRACE(std::to_string(copies) + " copies");
    const std::vector<Ring> rings(static_cast<size_t>(copies), Square(0, 0, 1, 1));
    const std::vector<Batch> batches = SplitIntoCalls({{rings, 0}}, {64});
    ExpectWellFormed(batches, 64);
    double area = 0;
    for (const Batch& batch : batches) {
      for (const Ring& ring : batch.rings) area += std::fabs(RingArea(ring));
    }
    EXPECT_EQ(area, copies % 2);
  }
  // All on one line: no area, nothing to fill.
  Ring line;
  for (int i = 0; i < 10'000; ++i) line.push_back({0, static_cast<float>(i % 100)});
  EXPECT_TRUE(SplitIntoCalls({{{line}, 0}}, {64}).empty());
}

TEST(SplitCutting, TheSquareWithHolesKeepsExactlyItsArea) {
  // Every point, old or new, lies on the grid here: nothing may be lost to rounding.
  const std::vector<Ring> rings = SquareWithHoles(100);
  const std::vector<Batch> batches = SplitIntoCalls({{rings, 0}}, {6000});
  double area = 0;
  for (const Batch& batch : batches) {
    for (const Ring& ring : batch.rings) area += RingArea(ring);
  }
  EXPECT_EQ(std::fabs(area), 1000.0 * 1000 - 100 * 100 * 36);
}

TEST(SplitCutting, SeparatePartsAreNotCut) {
  // 100 islands of 100 points: each fits, so each goes on whole, however many the region has.
  std::vector<Ring> islands;
  for (int i = 0; i < 100; ++i) {
    islands.push_back(Circle(30.0 * (i % 10), 30.0 * (i / 10), 10, 100));
  }
  const std::vector<Batch> batches = SplitIntoCalls({{islands, 3}}, {1000});
  ExpectWellFormed(batches, 1000);
  size_t rings = 0;
  for (const Batch& batch : batches) {
    rings += batch.rings.size();
    for (const Ring& ring : batch.rings) EXPECT_EQ(ring.size(), 100u);
    EXPECT_FALSE(batch.reshaped);
  }
  EXPECT_EQ(rings, islands.size());
  ExpectTiles(batches, islands, 1e-9);
}

TEST(SplitCutting, RegionsAroundACutOneKeepTheirOrder) {
  const Ring before = Square(-2000, 0, -1500, 10);
  const Ring after = Square(1500, 0, 2000, 10);
  const std::vector<Batch> batches =
      SplitIntoCalls({{{before}, 0}, {{NoisyCircle(1000, 20'000)}, 1}, {{after}, 2}}, {6000});
  ExpectWellFormed(batches, 6000);
  ASSERT_GE(batches.size(), 3u);
  EXPECT_TRUE(Same(batches.front().rings.front(), before));
  EXPECT_EQ(batches.front().features.front(), 0);
  EXPECT_TRUE(Same(batches.back().rings.back(), after));
  EXPECT_EQ(batches.back().features.back(), 2);
  int32_t last = 0;
  for (const Batch& batch : batches) {
    for (const int32_t feature : batch.features) {
      EXPECT_GE(feature, last);
      last = feature;
    }
  }
}

TEST(SplitCutting, RingsWithoutHolesArePartedAlongDiagonalsAddingNoPoint) {
  // Any straight line through a star of needles crosses thousands of them; a diagonal between
  // two notches crosses none. Each diagonal repeats its two ends, and no other point is made.
  // The polygon library's union of the pieces, which the tiling check takes, rounds where
  // needles nearly meet; the pieces' own areas add up exactly.
  const std::tuple<const char*, Ring, double> cases[] = {
      {"star of 10 000 needles", Star(10'000, 1), 1e-6},
      {"star of many points", Star(100, 100), 1e-12},
      {"noisy circle", NoisyCircle(1000, 50'000), 1e-12},
  };
  for (const auto& [name, ring, relative] : cases) {
    SCOPED_TRACE(name);
    const std::vector<Batch> batches = SplitIntoCalls({{{ring}, 0}}, {2000});
    ExpectWellFormed(batches, 2000);
    std::set<std::pair<float, float>> given;
    for (const FloatPoint& p : ring) given.emplace(p.x, p.y);
    size_t pieces = 0, points = 0;
    for (const Batch& batch : batches) {
      EXPECT_TRUE(batch.reshaped);  // a diagonal is an edge the ring did not have
      for (const Ring& piece : batch.rings) {
        ++pieces;
        points += piece.size();
        for (const FloatPoint& p : piece) ASSERT_TRUE(given.count({p.x, p.y})) << "a new point";
      }
    }
    EXPECT_GT(pieces, 1u);
    EXPECT_EQ(points, ring.size() + 2 * (pieces - 1));
    ExpectTiles(batches, {ring}, relative);
  }
}

// A measurement rather than a check for every run:
//   prepare_split_test --gtest_also_run_disabled_tests --gtest_filter='*Million*'
TEST(SplitCutting, DISABLED_MillionPointCircle) {
  const std::vector<Ring> rings{NoisyCircle(1000, 1'000'000)};
  const auto start = std::chrono::steady_clock::now();
  const std::vector<Batch> batches = SplitIntoCalls({{rings, 0}}, {6000});
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("1 000 000 points into %zu calls in %.3f s\n", batches.size(), took.count());
  ExpectWellFormed(batches, 6000);
  // Outer boundaries come counter-clockwise, holes clockwise; the region moved to the grid.
  double area = 0;
  for (const Batch& batch : batches) {
    for (const Ring& ring : batch.rings) area += RingArea(ring);
  }
  EXPECT_NEAR(area, RingArea(rings.front()), 1e-6 * area);
}

}  // namespace
