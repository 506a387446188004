// The drawing-resolving layer: fill rules, strokes, the union of elements, the pass-through of
// clean fills, the fixed-point grid of the result, and the crossing finder.
#include "outline2d/prepare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace outline2d::prepare;

namespace {

constexpr double kPi = std::numbers::pi;

Subpath Closed(std::vector<Point> points) {
  return {std::move(points), true};
}

Subpath Open(std::vector<Point> points) {
  return {std::move(points), false};
}

// An axis-aligned square, counter-clockwise unless `clockwise`.
Subpath Square(double x0, double y0, double x1, double y1, bool clockwise = false) {
  if (clockwise) return Closed({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
  return Closed({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

Element Filled(std::vector<Subpath> subpaths, FillRule rule, Affine transform = {}) {
  Element element;
  element.subpaths = std::move(subpaths);
  element.fill = rule;
  element.transform = transform;
  return element;
}

Element Stroked(std::vector<Subpath> subpaths, Stroke stroke, Affine transform = {}) {
  Element element;
  element.subpaths = std::move(subpaths);
  element.stroke = stroke;
  element.transform = transform;
  return element;
}

// Whether p lies inside `ring`, by the parity of the ring's crossings of a ray to the right.
bool Inside(FloatPoint p, const Ring& ring) {
  bool inside = false;
  for (size_t i = 0, n = ring.size(); i < n; ++i) {
    const FloatPoint a = ring[i], b = ring[(i + 1) % n];
    if ((a.y > p.y) != (b.y > p.y) &&
        p.x < a.x + (double{p.y} - a.y) * (double{b.x} - a.x) / (double{b.y} - a.y)) {
      inside = !inside;
    }
  }
  return inside;
}

// The area the rings paint under even-odd. Resolved rings carry it in their orientation (holes
// clockwise), so their signed areas add up to it only when those orientations are right. Rings
// passed through keep their own orientation, and being apart from one another, each counts by
// how deep it lies among the others.
double TotalArea(const Resolved& resolved) {
  double area = 0;
  for (const Ring& ring : resolved.rings) {
    if (!resolved.unchanged) {
      area += RingArea(ring);
      continue;
    }
    int depth = 0;
    for (const Ring& other : resolved.rings) depth += &other != &ring && Inside(ring[0], other);
    area += (depth % 2 == 0 ? 1 : -1) * std::fabs(RingArea(ring));
  }
  return area;
}

// What every resolved result must be: strictly simple rings of at least three points and an
// area, the outermost counter-clockwise, every point on a power-of-two grid within 2^24 steps.
void ExpectWellFormed(const Resolved& resolved) {
  size_t total = 0;
  FindCrossings(resolved.rings, 1, total);
  EXPECT_EQ(total, 0u) << "the rings cross";
  double largest = 0;
  for (const Ring& ring : resolved.rings) {
    EXPECT_GE(ring.size(), 3u);
    // Strictly simple: where the area pinches to a point, the ring is split there.
    std::vector<std::pair<float, float>> points;
    for (const FloatPoint& p : ring) points.emplace_back(p.x, p.y);
    std::sort(points.begin(), points.end());
    EXPECT_EQ(std::adjacent_find(points.begin(), points.end()), points.end())
        << "a ring passes a vertex twice";
    const double area = RingArea(ring);
    EXPECT_NE(area, 0);
    if (std::fabs(area) > std::fabs(largest)) largest = area;
  }
  EXPECT_GE(largest, 0) << "the largest ring is clockwise";
  if (resolved.unchanged || resolved.rings.empty()) return;
  int exponent = 0;
  EXPECT_EQ(std::frexp(resolved.gridStep, &exponent), 0.5) << resolved.gridStep;
  for (const Ring& ring : resolved.rings) {
    for (const FloatPoint& p : ring) {
      for (const double v : {double{p.x}, double{p.y}}) {
        const double steps = v / resolved.gridStep;
        EXPECT_EQ(steps, std::round(steps)) << v << " is off the grid";
        EXPECT_LT(std::fabs(steps), 0x1p24);
      }
    }
  }
}

Resolved Resolve(const std::vector<Element>& elements, ResolveOptions options = {}) {
  Resolved resolved = ResolveDrawing(elements, options);
  ExpectWellFormed(resolved);
  return resolved;
}

// ---- Fill rules and the pass-through -----------------------------------------------------

// A regular pentagram of circumradius r, drawn through every second point of the pentagon.
Subpath Pentagram(double r) {
  std::vector<Point> points;
  for (int k = 0; k < 5; ++k) {
    const double angle = kPi / 2 + k * 4 * kPi / 5;
    points.push_back({r * std::cos(angle), r * std::sin(angle)});
  }
  return Closed(points);
}

// The star's outline is ten triangles of the centre, a tip and an inner corner at radius
// r cos 72 / cos 36; the centre pentagon is five triangles of the centre and two inner corners.
double StarArea(double r) {
  const double inner = r * std::cos(2 * kPi / 5) / std::cos(kPi / 5);
  return 5 * r * inner * std::sin(kPi / 5);
}
double CentrePentagonArea(double r) {
  const double inner = r * std::cos(2 * kPi / 5) / std::cos(kPi / 5);
  return 2.5 * inner * inner * std::sin(2 * kPi / 5);
}

struct FillCase {
  std::string name;
  std::vector<Subpath> subpaths;
  FillRule rule;
  double area;
  bool unchanged;
};

TEST(ResolveFill, RulesDecideWhatIsPaintedAndWhatPassesThrough) {
  using enum FillRule;
  const std::vector<FillCase> cases = {
      {"nested same way, nonzero", {Square(0, 0, 4, 4), Square(1, 1, 3, 3)}, kNonZero, 16, false},
      {"nested same way, even-odd", {Square(0, 0, 4, 4), Square(1, 1, 3, 3)}, kEvenOdd, 12, true},
      {"hole, nonzero", {Square(0, 0, 4, 4), Square(1, 1, 3, 3, true)}, kNonZero, 12, true},
      {"hole, even-odd", {Square(0, 0, 4, 4), Square(1, 1, 3, 3, true)}, kEvenOdd, 12, true},
      // Winding +1, 0, -1: nonzero paints the island as even-odd does.
      {"island turned like its hole",
       {Square(0, 0, 10, 10), Square(2, 2, 8, 8, true), Square(4, 4, 6, 6, true)},
       kNonZero,
       100 - 36 + 4,
       true},
      {"island inside a hole turned like the outline",
       {Square(0, 0, 10, 10), Square(2, 2, 8, 8), Square(4, 4, 6, 6, true)},
       kNonZero,
       100,
       false},
      {"pentagram, nonzero", {Pentagram(10)}, kNonZero, StarArea(10), false},
      {"pentagram, even-odd",
       {Pentagram(10)},
       kEvenOdd,
       StarArea(10) - CentrePentagonArea(10),
       false},
      {"open subpath filled as closed", {Open({{0, 0}, {4, 0}, {0, 3}})}, kNonZero, 6, true},
      {"squares meeting at a corner", {Square(0, 0, 1, 1), Square(1, 1, 2, 2)}, kEvenOdd, 2, false},
      {"corner on another's edge",
       {Square(0, 0, 2, 2), Closed({{2, 1}, {3, 0}, {3, 2}})},
       kEvenOdd,
       5,
       false},
      {"vertices nearer than the tolerance",
       {Square(0, 0, 1, 1), Square(1.05, 0, 2, 1)},
       kEvenOdd,
       1.95,
       false},
      {"a repeated vertex within a ring",
       {Closed({{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}})},
       kEvenOdd,
       2,
       false},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Resolved resolved = Resolve({Filled(c.subpaths, c.rule)});
    EXPECT_NEAR(TotalArea(resolved), c.area, 1e-4);
    EXPECT_EQ(resolved.unchanged, c.unchanged);
    EXPECT_EQ(resolved.gridStep == 0, c.unchanged);
  }
}

TEST(ResolveFill, PassThroughKeepsRingsAsGivenThroughTheTransform) {
  // Started mid-ring, with a closing repeat and a doubled point that are dropped, and the hole
  // turned against the outline.
  const std::vector<Subpath> subpaths = {
      Closed({{4, 4}, {0, 4}, {0, 0}, {4, 0}, {4, 4}}),
      Closed({{1, 1}, {1, 3}, {1, 3}, {3, 3}, {3, 1}}),
  };
  const Affine transform{2, 0, 0, 2, 0.5, -2};
  const std::vector<Ring> expected = {
      {{8.5f, 6}, {0.5f, 6}, {0.5f, -2}, {8.5f, -2}},
      {{2.5f, 0}, {2.5f, 4}, {6.5f, 4}, {6.5f, 0}},
  };
  Element nothing;  // paints nothing: no fill, no stroke
  nothing.subpaths = {Square(-100, -100, 100, 100)};
  Element zeroWidth = Stroked({Square(-50, -50, 50, 50)}, {0, LineCap::kRound});
  for (const FillRule rule : {FillRule::kNonZero, FillRule::kEvenOdd}) {
    SCOPED_TRACE(rule == FillRule::kNonZero ? "nonzero" : "even-odd");
    const Resolved resolved =
        Resolve({nothing, Filled(subpaths, rule, transform), zeroWidth, Filled({}, rule)});
    EXPECT_TRUE(resolved.unchanged);
    ASSERT_EQ(resolved.rings.size(), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) {
      ASSERT_EQ(resolved.rings[r].size(), expected[r].size());
      for (size_t i = 0; i < expected[r].size(); ++i) {
        EXPECT_EQ(resolved.rings[r][i].x, expected[r][i].x) << r << ":" << i;
        EXPECT_EQ(resolved.rings[r][i].y, expected[r][i].y) << r << ":" << i;
      }
    }
  }
}

// A star of n spikes: radius 1000 at the even points, 500 at the odd ones, and no crossings.
Ring Star(int n) {
  Ring star;
  for (int i = 0; i < n; ++i) {
    const double radius = i % 2 == 0 ? 1000 : 500, angle = 2 * kPi * i / n;
    star.push_back({static_cast<float>(radius * std::cos(angle)),
                    static_cast<float>(radius * std::sin(angle))});
  }
  return star;
}

TEST(ResolveFill, StarOfLongSpikesPassesThroughAsGiven) {
  for (const bool clockwise : {false, true}) {
    std::vector<Point> star;
    for (const FloatPoint& p : Star(2000)) star.push_back({p.x, p.y});
    if (clockwise) std::reverse(star.begin(), star.end());
    // A hole in the middle, turned against the star and the star's way (which nonzero paints).
    const Subpath hole = Square(-10, -10, 10, 10, !clockwise);
    const Subpath filled = Square(-10, -10, 10, 10, clockwise);
    const Subpath touching = Closed({{10, 0}, {12, -1}, {12, 1}});  // a corner on the hole's side
    for (const FillRule rule : {FillRule::kNonZero, FillRule::kEvenOdd}) {
      SCOPED_TRACE(std::string(clockwise ? "clockwise, " : "") +
                   (rule == FillRule::kNonZero ? "nonzero" : "even-odd"));
      EXPECT_TRUE(ResolveDrawing({Filled({Closed(star)}, rule)}, {}).unchanged);
      EXPECT_TRUE(ResolveDrawing({Filled({Closed(star), hole}, rule)}, {}).unchanged);
      EXPECT_EQ(ResolveDrawing({Filled({Closed(star), filled}, rule)}, {}).unchanged,
                rule == FillRule::kEvenOdd);
      EXPECT_FALSE(ResolveDrawing({Filled({Closed(star), hole, touching}, rule)}, {}).unchanged);
    }
  }
}

TEST(ResolveUnion, ElementsAddUpAndNeverCancel) {
  using enum FillRule;
  const Element square = Filled({Square(0, 0, 1, 1)}, kEvenOdd);
  struct Case {
    std::string name;
    std::vector<Element> elements;
    double area;
  };
  const std::vector<Case> cases = {
      {"the same square twice", {square, square}, 1},
      {"a clockwise copy", {square, Filled({Square(0, 0, 1, 1, true)}, kNonZero)}, 1},
      // Each element resolves under its own rule before the union.
      {"own rules",
       {Filled({Square(0, 0, 4, 4), Square(1, 1, 3, 3)}, kNonZero),
        Filled({Square(10, 0, 14, 4), Square(11, 1, 13, 3)}, kEvenOdd)},
       16 + 12},
      {"a hole filled by another element",
       {Filled({Square(0, 0, 4, 4), Square(1, 1, 3, 3)}, kEvenOdd),
        Filled({Square(1.5, 1.5, 2.5, 2.5, true)}, kNonZero),
        Filled({Square(3, 3, 5, 5, true)}, kNonZero)},
       16 - 4 + 1 + 4 - 1},
  };
  // More elements than one union takes are united in groups first: a row of 200 framed squares
  // touching one another, then 100 patches over the first hundred holes, far from their frames
  // in the order.
  Case many{"300 elements, united in groups", {}, 200 * 64 + 100 * 36};
  for (int i = 0; i < 200; ++i) {
    const double x = 10.0 * i;
    many.elements.push_back(
        Filled({Square(x, 0, x + 10, 10), Square(x + 2, 2, x + 8, 8)}, kEvenOdd));
  }
  for (int i = 0; i < 100; ++i) {
    const double x = 10.0 * i;
    many.elements.push_back(Filled({Square(x + 2, 2, x + 8, 8, i % 2 == 0)}, kNonZero));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Resolved resolved = Resolve(c.elements);
    EXPECT_FALSE(resolved.unchanged);
    EXPECT_NEAR(TotalArea(resolved), c.area, 1e-6);
  }
  const Resolved resolved = Resolve(many.elements);
  EXPECT_NEAR(TotalArea(resolved), many.area, 1e-6);
  EXPECT_EQ(resolved.crossingsLeft, 0u);
  // The hundred frames without patches keep their holes, the others are solid.
  EXPECT_EQ(resolved.rings.size(), 1u + 100u);
}

// ---- Closing nearly closed subpaths ------------------------------------------------------

TEST(ResolveClose, EndsThatNearlyMeetAreJoinedNotCapped) {
  // Relative path commands that drift: the path comes back to 5.55e-17 beside its start.
  const Subpath drifting =
      Open({{0, 0}, {0.1, 0}, {0.3, 0}, {0.3, 1}, {5.55e-17, 1}, {5.55e-17, 0}});
  const double w = 0.02;
  const double joined = 2 * w * (0.3 + 1);  // a closed 0.3 x 1 frame with mitred corners
  struct Case {
    double closeDistance;
    int32_t closed;
    double strokeArea;
  };
  // Left open, the butt ends leave the outer corner square at the start unpainted.
  for (const Case c : {Case{-1, 1, joined}, Case{0, 0, joined - w / 2 * w / 2}}) {
    SCOPED_TRACE(c.closeDistance);
    ResolveOptions options;
    options.closeDistance = c.closeDistance;
    const Resolved fill = Resolve({Filled({drifting}, FillRule::kNonZero)}, options);
    EXPECT_EQ(fill.closedByDistance, c.closed);
    EXPECT_NEAR(TotalArea(fill), 0.3, 1e-6);
    const Resolved stroke = Resolve({Stroked({drifting}, {w})}, options);
    EXPECT_EQ(stroke.closedByDistance, c.closed);
    EXPECT_NEAR(TotalArea(stroke), c.strokeArea, 1e-6);
  }
}

// ---- Strokes -----------------------------------------------------------------------------

struct StrokeCase {
  std::string name;
  std::vector<Subpath> subpaths;
  Stroke stroke;
  Affine transform;
  double area;
  // Round pieces are inscribed polygons: they fall short of the true area by up to their
  // perimeter times the tolerance, and never exceed it.
  double shortBy = 0;
};

TEST(ResolveStroke, PiecesPaintWhatSvgDescribes) {
  using enum LineCap;
  using LineJoin::kBevel, LineJoin::kMiter;
  constexpr LineJoin kRoundJoin = LineJoin::kRound;
  const double w = 2;
  const double t = 0.001;  // the tolerance
  const Subpath segment = Open({{0, 0}, {10, 0}});
  const Subpath corner = Open({{0, 0}, {10, 0}, {10, 10}});  // a left turn of 90 degrees
  const Subpath frame = Square(0, 0, 10, 10);
  const double frameArea = (10 + w) * (10 + w) - (10 - w) * (10 - w);
  const double quarter = w / 2 * w / 2;  // the outer corner square of a right angle
  const Affine stretch{1, 0, 0, 3, 0, 0};
  const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  const Affine turn{c30, s30, -s30, c30, 7, -3};
  const std::vector<StrokeCase> cases = {
      {"butt", {segment}, {w, kButt}, {}, 10 * w},
      {"square", {segment}, {w, kSquare}, {}, 10 * w + w * w},
      {"round", {segment}, {w, kRound}, {}, 10 * w + kPi * w * w / 4, kPi * w * t},
      // The two rectangles overlap in a (w/2)^2 square inside the turn.
      {"miter", {corner}, {w, kButt, kMiter}, {}, 20 * w - quarter + quarter},
      {"bevel", {corner}, {w, kButt, kBevel}, {}, 20 * w - quarter + quarter / 2},
      {"round join",
       {corner},
       {w, kButt, kRoundJoin},
       {},
       20 * w - quarter + kPi * quarter / 4,
       kPi * w / 4 * t},
      {"miter beyond its limit",
       {corner},
       {w, kButt, kMiter, 1.4},
       {},
       20 * w - quarter + quarter / 2},
      {"miter, turned", {corner}, {w, kButt, kMiter}, turn, 20 * w},
      {"closed, miter", {frame}, {w, kButt, kMiter}, {}, frameArea},
      {"closed, bevel", {frame}, {w, kRound, kBevel}, {}, frameArea - 4 * quarter / 2},
      {"closed, round",
       {frame},
       {w, kSquare, kRoundJoin},
       {},
       frameArea - 4 * quarter * (1 - kPi / 4),
       kPi * w * t},
      {"dot, round", {Open({{3, 4}})}, {w, kRound}, {}, kPi * w * w / 4, kPi * w * t},
      {"dot, square", {Open({{3, 4}, {3, 4}})}, {w, kSquare}, turn, w * w},
      // The disc lies inside the segment's rectangle: pieces must add up, not cancel.
      {"dot on a segment",
       {segment, Open({{5, 0}})},
       {w, kRound},
       {},
       10 * w + kPi * w * w / 4,
       kPi * w * t},
      {"dot, butt", {Closed({{3, 4}})}, {w, kButt}, {}, 0},
      // The width stretches with the drawing: 3w high, the caps w long.
      {"stretched", {segment}, {w, kSquare}, stretch, (10 + w) * 3 * w},
      {"stretched, round",
       {segment},
       {w, kRound},
       stretch,
       3 * (10 * w + kPi * w * w / 4),
       kPi * w * t},
  };
  for (const StrokeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResolveOptions options;
    options.tolerance = t;
    const Resolved resolved = Resolve({Stroked(c.subpaths, c.stroke, c.transform)}, options);
    EXPECT_FALSE(resolved.unchanged);
    const double area = TotalArea(resolved);
    EXPECT_LE(area, c.area + 1e-4);
    EXPECT_GE(area, c.area - c.shortBy - 1e-4);
    if (c.area == 0) {
      EXPECT_TRUE(resolved.rings.empty());
    }
  }
}

TEST(ResolveStroke, SharpMiterPastItsLimitIsABevel) {
  const Subpath sharp = Open({{0, 0}, {10, 0}, {0, 2}});  // about 11 degrees between segments
  const Stroke miter{1, LineCap::kButt, LineJoin::kMiter, 4};
  Stroke bevel = miter;
  bevel.join = LineJoin::kBevel;
  Stroke longMiter = miter;
  longMiter.miterLimit = 20;
  const double mitered = TotalArea(Resolve({Stroked({sharp}, miter)}));
  EXPECT_NEAR(mitered, TotalArea(Resolve({Stroked({sharp}, bevel)})), 1e-9);
  EXPECT_GT(TotalArea(Resolve({Stroked({sharp}, longMiter)})), mitered + 1);
}

TEST(ResolveStroke, EdgesLeftCrossingByTheGridAreUntangled) {
  // Rounded onto the drawing's grid, this triangle's stroke leaves the polygon library with
  // two edges crossing near a corner, which its union alone does not resolve.
  const Subpath triangle = Closed({{34.103978230412196, 73.236392970819225},
                                   {-39.55249305761275, 79.841277821536949},
                                   {37.462880519083654, 28.712324658916145}});
  const double w = 4;
  double perimeter = 0;
  for (size_t i = 0; i < 3; ++i) {
    const Point a = triangle.points[i], b = triangle.points[(i + 1) % 3];
    perimeter += std::hypot(b.x - a.x, b.y - a.y);
  }
  // Mitred all round (the sharpest corner, 28.5 degrees, needs a limit above 4.07), the stroke
  // is the outline grown by w/2 less the outline shrunk by w/2: w times the perimeter.
  const Resolved resolved =
      Resolve({Stroked({triangle}, {w, LineCap::kButt, LineJoin::kMiter, 5})});
  EXPECT_NEAR(TotalArea(resolved), w * perimeter, 1e-3);
}

TEST(ResolveStroke, MirroredElementKeepsItsStrokeAndFillTogether) {
  // Under a mirror the stroke's rings come out clockwise; turned back, they still add to the
  // fill instead of cancelling it.
  Element element = Filled({Square(0, 0, 10, 10)}, FillRule::kNonZero, {-1, 0, 0, 1, 0, 0});
  element.stroke = Stroke{2};
  const Resolved resolved = Resolve({element});
  ASSERT_EQ(resolved.rings.size(), 1u);
  EXPECT_NEAR(TotalArea(resolved), 12 * 12, 1e-6);
}

// ---- The grid ----------------------------------------------------------------------------

TEST(ResolveGrid, StepIsTheFinestThatKeepsStrokesWithin24Bits) {
  // The mitred corners reach 1050: 1050 * 2^13 < 2^24 <= 1050 * 2^14.
  const Resolved resolved = Resolve({Stroked({Square(0, 0, 1000, 1000)}, {100})});
  EXPECT_EQ(resolved.gridStep, 0x1p-13);
  const Resolved empty = Resolve({Filled({Open({{1, 1}, {2, 2}})}, FillRule::kNonZero)});
  EXPECT_TRUE(empty.rings.empty());
  EXPECT_FALSE(empty.unchanged);
}

// ---- Validation --------------------------------------------------------------------------

TEST(ResolveValidation, RefusesValuesItCannotDraw) {
  const double nan = std::nan("");
  const double inf = INFINITY;
  const Subpath square = Square(0, 0, 1, 1);
  struct Case {
    std::string name;
    Element element;
    double tolerance = 0.1;
  };
  const std::vector<Case> cases = {
      {"nan coordinate", Filled({Open({{0, 0}, {nan, 1}, {1, 0}})}, FillRule::kNonZero)},
      {"infinite coordinate", Filled({Open({{0, 0}, {1, inf}, {1, 0}})}, FillRule::kNonZero)},
      {"infinite transform", Filled({square}, FillRule::kNonZero, {1, 0, 0, 1, inf, 0})},
      {"nan width", Stroked({square}, {nan})},
      {"negative width", Stroked({square}, {-1})},
      {"infinite width", Stroked({square}, {inf})},
      {"miter limit below 1", Stroked({square}, {1, LineCap::kButt, LineJoin::kMiter, 0.5})},
      {"nan miter limit", Stroked({square}, {1, LineCap::kButt, LineJoin::kMiter, nan})},
      {"beyond float range", Filled({square}, FillRule::kNonZero, {1e39, 0, 0, 1, 0, 0})},
      {"stroke beyond float range", Stroked({Square(0, 0, 3e38, 3e38)}, {1e38})},
      {"zero tolerance", Filled({square}, FillRule::kNonZero), 0},
      {"negative tolerance", Filled({square}, FillRule::kNonZero), -1},
      {"nan tolerance", Filled({square}, FillRule::kNonZero), nan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResolveOptions options;
    options.tolerance = c.tolerance;
    EXPECT_THROW(ResolveDrawing({c.element}, options), std::invalid_argument);
  }
}

// ---- FindCrossings -----------------------------------------------------------------------

TEST(FindCrossings, ReportsCrossingsAndOverlapsButNotTouches) {
  struct Case {
    std::string name;
    std::vector<Ring> rings;
    std::vector<Crossing> expected;
  };
  const std::vector<Case> cases = {
      {"bow tie", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, {{0, 2, false, {1, 1}}}},
      {"overlapping squares",
       {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}},
       {{1, 4, false, {2, 1}}, {2, 7, false, {1, 2}}}},
      // Edge 0 and edge 4 share [2, 4] on the x axis; the ends of 1 and 7 only touch.
      {"collinear overlap",
       {{{0, 0}, {4, 0}, {4, 1}, {0, 1}}, {{2, 0}, {6, 0}, {6, -1}, {2, -1}}},
       {{0, 4, true, {3, 0}}}},
      {"meeting at a vertex", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 1}, {2, 1}, {2, 2}}}, {}},
      {"spike folding back", {{{0, 0}, {4, 0}, {2, 0}, {2, 2}}}, {{0, 1, true, {3, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t total = 99;
    const std::vector<Crossing> found = FindCrossings(c.rings, 10, total);
    EXPECT_EQ(total, c.expected.size());
    ASSERT_EQ(found.size(), c.expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].first, c.expected[i].first);
      EXPECT_EQ(found[i].second, c.expected[i].second);
      EXPECT_EQ(found[i].overlap, c.expected[i].overlap);
      EXPECT_EQ(found[i].at.x, c.expected[i].at.x);
      EXPECT_EQ(found[i].at.y, c.expected[i].at.y);
    }
  }
}

TEST(FindCrossings, LimitKeepsTheFirstAndCountsThemAll) {
  // Crossings (1, 4) and (2, 7) between the first two squares, (0, 11) and (1, 10) between the
  // first and the third.
  const std::vector<Ring> rings = {{{0, 0}, {2, 0}, {2, 2}, {0, 2}},
                                   {{1, 1}, {3, 1}, {3, 3}, {1, 3}},
                                   {{1, -1}, {3, -1}, {3, 0.5f}, {1, 0.5f}}};
  const std::pair<int32_t, int32_t> expected[] = {{0, 11}, {1, 4}, {1, 10}, {2, 7}};
  for (size_t limit = 0; limit <= 5; ++limit) {
    SCOPED_TRACE(limit);
    size_t total = 0;
    const std::vector<Crossing> found = FindCrossings(rings, limit, total);
    EXPECT_EQ(total, 4u);
    ASSERT_EQ(found.size(), std::min<size_t>(limit, 4));
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].first, expected[i].first);
      EXPECT_EQ(found[i].second, expected[i].second);
    }
  }
}

// Every pair of edges tested, on rings whose points are small whole numbers of `unit` (shifted by
// a whole number of them), so that the areas in int64 are exact: the crossings FindCrossings
// must report, in its order.
struct Reference {
  std::vector<std::pair<int32_t, int32_t>> pairs;
  std::vector<bool> overlaps;
};

Reference BruteForce(const std::vector<std::vector<std::pair<int64_t, int64_t>>>& rings) {
  struct Edge {
    int64_t ax, ay, bx, by;
  };
  std::vector<Edge> edges;
  for (const auto& ring : rings) {
    for (size_t i = 0; i < ring.size(); ++i) {
      const auto [ax, ay] = ring[i];
      const auto [bx, by] = ring[(i + 1) % ring.size()];
      edges.push_back({ax, ay, bx, by});
    }
  }
  const auto side = [](const Edge& e, int64_t x, int64_t y) {
    const int64_t area = (e.bx - e.ax) * (y - e.ay) - (e.by - e.ay) * (x - e.ax);
    return (area > 0) - (area < 0);
  };
  Reference reference;
  for (size_t i = 0; i < edges.size(); ++i) {
    for (size_t j = i + 1; j < edges.size(); ++j) {
      const Edge& s = edges[i];
      const Edge& t = edges[j];
      const int o1 = side(s, t.ax, t.ay), o2 = side(s, t.bx, t.by);
      const int o3 = side(t, s.ax, s.ay), o4 = side(t, s.bx, s.by);
      bool overlap = false;
      if (o1 == 0 && o2 == 0) {
        // In line: they overlap when their stretches along x (along y for upright edges) share
        // more than a point.
        const bool upright = s.ax == s.bx && t.ax == t.bx;
        const int64_t s0 = upright ? std::min(s.ay, s.by) : std::min(s.ax, s.bx);
        const int64_t s1 = upright ? std::max(s.ay, s.by) : std::max(s.ax, s.bx);
        const int64_t t0 = upright ? std::min(t.ay, t.by) : std::min(t.ax, t.bx);
        const int64_t t1 = upright ? std::max(t.ay, t.by) : std::max(t.ax, t.bx);
        overlap = std::min(s1, t1) > std::max(s0, t0);
        if (!overlap) continue;
      } else if (o1 * o2 >= 0 || o3 * o4 >= 0) {
        continue;
      }
      reference.pairs.emplace_back(static_cast<int32_t>(i), static_cast<int32_t>(j));
      reference.overlaps.push_back(overlap);
    }
  }
  return reference;
}

// The distance from p to the edge a b.
double Distance(FloatPoint p, FloatPoint a, FloatPoint b) {
  const double dx = double{b.x} - a.x, dy = double{b.y} - a.y;
  const double length = dx * dx + dy * dy;
  const double f =
      length == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0);
  return std::hypot(p.x - (a.x + f * dx), p.y - (a.y + f * dy));
}

TEST(FindCrossings, AgreesWithEveryPairTestedOnRandomRings) {
  // Points on a coarse grid, so that edges touch, overlap, share ends and repeat points: small
  // polygons here and there (a grid of about one edge per cell serves them), polygons across
  // the whole extent, and stars of spikes around a centre (long edges lying close, which the
  // sweep serves), a few with two points swapped so that some spikes cross.
  std::mt19937 random(20250101u);
  const auto below = [&random](int n) { return static_cast<int64_t>(random() % n); };
  for (int c = 0; c < 1000; ++c) {
    SCOPED_TRACE(c);
    // Stars on grids from coarse (their spikes run into each other) to fine (they stay apart).
    const int64_t size = c % 3 == 2 ? 16 << below(7) : 8 + below(56);
    std::vector<std::vector<std::pair<int64_t, int64_t>>> grid;
    if (c % 3 == 2) {
      std::vector<std::pair<int64_t, int64_t>>& star = grid.emplace_back();
      const double x = below(size), y = below(size);
      for (int64_t i = 0, n = 8 + below(150); i < n; ++i) {
        const double angle = 2 * kPi * (i + static_cast<double>(random() % 1000) / 1000) / n;
        const double radius = static_cast<double>(size) * (i % 2 ? 0.15 : 0.5);
        star.emplace_back(std::llround(x + radius * std::cos(angle)),
                          std::llround(y + radius * std::sin(angle)));
      }
      if (below(3) == 0) std::swap(star[0], star[2]);
    }
    for (int64_t r = 0, count = below(4) + (c % 3 != 2); r < count; ++r) {
      std::vector<std::pair<int64_t, int64_t>>& ring = grid.emplace_back();
      if (c % 3 == 1) {
        for (int64_t i = 0, n = 3 + below(c % 2 ? 12 : 60); i < n; ++i) {
          ring.emplace_back(below(size), below(size));
        }
      } else {
        const int64_t x = below(size), y = below(size), reach = 1 + below(4);
        for (int64_t i = 0, n = 3 + below(8); i < n; ++i) {
          ring.emplace_back(x + below(reach + 1), y + below(reach + 1));
        }
      }
    }
    for (auto& ring : grid) {
      if (below(4) == 0) ring.insert(ring.begin() + below(static_cast<int>(ring.size())), ring[0]);
    }
    const double unit = std::ldexp(1.0, static_cast<int>(below(16)) - 8);
    const double shift = static_cast<double>(below(3) - 1) * 4096 * unit;
    std::vector<Ring> rings;
    for (const auto& ring : grid) {
      Ring& floats = rings.emplace_back();
      for (const auto& [x, y] : ring) {
        floats.push_back(
            {static_cast<float>(x * unit + shift), static_cast<float>(y * unit + shift)});
      }
    }
    std::vector<FloatPoint> starts;  // the edges' ends, by edge number
    std::vector<FloatPoint> ends;
    for (const Ring& ring : rings) {
      for (size_t i = 0; i < ring.size(); ++i) {
        starts.push_back(ring[i]);
        ends.push_back(ring[(i + 1) % ring.size()]);
      }
    }
    const Reference reference = BruteForce(grid);
    for (const size_t limit : {size_t{3}, reference.pairs.size()}) {
      size_t total = 0;
      const std::vector<Crossing> found = FindCrossings(rings, limit, total);
      ASSERT_EQ(total, reference.pairs.size());
      ASSERT_EQ(found.size(), std::min(limit, total));
      for (size_t i = 0; i < found.size(); ++i) {
        const Crossing& crossing = found[i];
        EXPECT_EQ(std::make_pair(crossing.first, crossing.second), reference.pairs[i]);
        EXPECT_EQ(crossing.overlap, reference.overlaps[i]);
        for (const int32_t e : {crossing.first, crossing.second}) {
          EXPECT_LE(Distance(crossing.at, starts[e], ends[e]), 1e-6 * (4096 + size) * unit);
        }
      }
    }
  }
}

TEST(FindCrossings, StarOfLongSpikesIsSearchedWithoutTestingTheirPairs) {
  const int n = 100000;
  size_t total = 99;
  EXPECT_TRUE(FindCrossings({Star(n)}, 10, total).empty());
  EXPECT_EQ(total, 0u);

  // A small triangle across spike 2k: its edges n and n + 2 cross the spike, n + 1 does not.
  const int k = 12345;
  const Ring star = Star(n);
  const FloatPoint a = star[2 * k], b = star[2 * k + 1];
  const double mx = (double{a.x} + b.x) / 2, my = (double{a.y} + b.y) / 2;
  const double length = std::hypot(double{b.x} - a.x, double{b.y} - a.y);
  const double dx = (b.x - a.x) / length * 0.004, dy = (b.y - a.y) / length * 0.004;
  const Ring triangle = {{static_cast<float>(mx - dy), static_cast<float>(my + dx)},
                         {static_cast<float>(mx + dy + dx), static_cast<float>(my - dx + dy)},
                         {static_cast<float>(mx + dy - dx), static_cast<float>(my - dx - dy)}};
  const std::vector<Crossing> found = FindCrossings({star, triangle}, 10, total);
  EXPECT_EQ(total, 2u);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(std::make_pair(found[0].first, found[0].second), std::make_pair(2 * k, n));
  EXPECT_EQ(std::make_pair(found[1].first, found[1].second), std::make_pair(2 * k, n + 2));
  EXPECT_FALSE(found[0].overlap || found[1].overlap);

  // Two outer points swapped: the spikes to and from them cross, and nothing else does.
  Ring swapped = star;
  std::swap(swapped[2 * k], swapped[2 * k + 2]);
  const std::vector<Crossing> crossed = FindCrossings({swapped}, 10, total);
  ASSERT_EQ(total, crossed.size());
  EXPECT_GE(total, 1u);
  for (const Crossing& crossing : crossed) {
    EXPECT_GE(crossing.first, 2 * k - 1);
    EXPECT_LE(crossing.second, 2 * k + 2);
  }
}

}  // namespace
