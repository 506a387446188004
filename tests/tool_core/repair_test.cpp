// Which rings the repair takes up for points that nearly coincide: every pair of different
// points nearer than its distance, wherever the pair falls among the cells it bins points in,
// and no other.
#include "repair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace outline2d::tool {
namespace {

Shape Triangle(Point2 corner, float dx, float dy, int32_t polygon) {
  Shape shape;
  shape.points = {corner, {corner.x + dx, corner.y}, {corner.x, corner.y + dy}};
  shape.polygon = polygon;
  shape.feature = polygon;
  return shape;
}

TEST(RepairNearPoints, PairsNearerThanTheDistanceInAnyDirectionAndOnlyThose) {
  // Pairs of small triangles whose corners face each other from every direction: nearer than
  // the distance (taken up), at the same point (touching, left alone), or twice as far (left
  // alone). The extent is 1000 on each side, so the distance is 1000 / 2^22.
  const double distance = 1000 * kNearDistance;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<Shape> shapes;
  int32_t polygon = 0;
  int32_t expected = 0;
  for (int i = 0; i < 300; ++i) {
    // On a 15 x 20 lattice of sites 50 apart, each pair of triangles at its own site.
    const Point2 at{static_cast<float>(10 + 50 * (i % 20) + 20 * unit(random)),
                    static_cast<float>(10 + 50 * (i / 20) + 20 * unit(random))};
    const double angle = 2 * M_PI * unit(random);
    const double apart = i % 3 == 0   ? 0
                         : i % 3 == 1 ? (0.3 + 0.4 * unit(random)) * distance
                                      : (2 + unit(random)) * distance;
    const Point2 other{static_cast<float>(at.x + apart * std::cos(angle)),
                       static_cast<float>(at.y + apart * std::sin(angle))};
    // Each triangle points away from the other, so that the two do not overlap.
    const float sx = std::cos(angle) >= 0 ? 1 : -1, sy = std::sin(angle) >= 0 ? 1 : -1;
    shapes.push_back(Triangle(at, -5 * sx, -5 * sy, polygon++));
    shapes.push_back(Triangle(other, 5 * sx, 5 * sy, polygon++));
    const double gap = std::hypot(double{other.x} - at.x, double{other.y} - at.y);
    if (gap > 0 && gap < distance) expected += 2;
  }
  // The corners of the extent, so that it is 1000 wide and high.
  shapes.push_back(Triangle({0, 0}, 1, 1, polygon++));
  shapes.push_back(Triangle({1000, 1000}, -1, -1, polygon++));
  ASSERT_GT(expected, 150);  // most of the near pairs stay near in float
  const RepairReport report = RepairRings(shapes, false);
  EXPECT_EQ(report.repairedRings, expected);
  EXPECT_FALSE(report.regionsOverlap);
}

Shape Ring(std::vector<Point2> points, int32_t feature) {
  Shape shape;
  shape.points = std::move(points);
  shape.polygon = feature;
  shape.feature = feature;
  return shape;
}

TEST(RepairFeatures, CrossingsWithinAFeatureAreMendedThoseBetweenFeaturesReported) {
  const Shape bowTie = Ring({{0, 0}, {1, 1}, {1, 0}, {0, 1}}, 0);  // crosses itself
  const Shape right = Ring({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 1);   // shares x = 1 with a square
  const Shape square = Ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0);
  const Shape overlapping = Ring({{0.5f, 0.25f}, {1.5f, 0.25f}, {1.5f, 0.75f}, {0.5f, 0.75f}}, 1);
  const Shape far = Ring({{5, 0}, {6, 0}, {6, 1}, {5, 1}}, 1);
  // A second polygon of the bow tie's feature, kept as it is beside the rewritten one.
  Shape keptBeside = Ring({{3, 0}, {4, 0}, {4, 1}, {3, 1}}, 0);
  keptBeside.polygon = 2;
  // One that touches it at a corner: searched with the rewritten rings, and meeting none.
  Shape keptTouching = Ring({{1, 1}, {2, 1}, {2, 2}, {1, 2}}, 0);
  keptTouching.polygon = 3;
  struct Case {
    const char* name;
    std::vector<Shape> shapes;
    bool featuresApart;
    int32_t repairedRings;
    bool regionsOverlap;
    bool groupsSimple;
  };
  const Case cases[] = {
      // A border shared end for end, either way round, beside a feature that crosses itself.
      {"shared border", {square, right}, true, 0, true, true},
      {"shared border, reversed",
       {square, Ring({{1, 1}, {2, 1}, {2, 0}, {1, 0}}, 1)},
       true,
       0,
       true,
       true},
      {"shared border and a crossing", {bowTie, right}, true, 1, true, true},
      // Overlaps with no edge in common, and features apart.
      {"overlap", {square, overlapping}, true, 0, true, true},
      {"overlap and a crossing", {bowTie, overlapping}, true, 1, true, true},
      {"apart", {bowTie, far}, true, 1, false, true},
      // A rewritten ring checked against the kept ring of its feature; in a ring list, the
      // rewritten rings and the kept ones are one group, left to the check of each call.
      {"kept beside a rewritten one", {bowTie, keptBeside}, true, 1, false, true},
      {"kept touching a rewritten one", {bowTie, keptTouching}, true, 1, false, true},
      {"ring list", {bowTie, far}, false, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Shape> shapes = c.shapes;
    const RepairReport report = RepairRings(shapes, c.featuresApart);
    EXPECT_EQ(report.repairedRings, c.repairedRings);
    EXPECT_EQ(report.regionsOverlap, c.regionsOverlap);
    EXPECT_EQ(report.groupsSimple, c.groupsSimple);
    // What is not repaired stays as it was, in its place.
    if (c.repairedRings == 0) {
      ASSERT_EQ(shapes.size(), c.shapes.size());
      for (size_t i = 0; i < shapes.size(); ++i) {
        EXPECT_EQ(shapes[i].points.size(), c.shapes[i].points.size());
      }
    }
  }
}

}  // namespace
}  // namespace outline2d::tool
