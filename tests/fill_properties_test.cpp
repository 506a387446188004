// Properties of FillInterior over generated outlines and the real-world fixtures: every fill
// covers the even-odd area once, lies inside, is indexed past the mesh with kind -1 vertices,
// and comes out byte-identical when run again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "fill_support/fill_checks.h"

using fill_test::Outline;
using fill_test::Ring;

namespace {

struct Generated {
  std::string name;
  Outline outline;
};

// Outlines of sizes 10^-3 to 10^4, some moved up to 10^4 sizes from the origin.
std::vector<Generated> GeneratedOutlines() {
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Generated> cases;
  const char* kinds[] = {"simple",        "holes",    "disjoint",     "collinear",
                         "closing point", "touching", "hole on edge", "overlap"};
  for (int k = 0; k < 320; ++k) {
    const int kind = k % 8;
    const double size = std::pow(10.0, -3.0 + 7.0 * unit(random));
    Outline o;
    switch (kind) {
      case 0:
        o = {fill_test::StarRing(random, 0, 0, 0.3, 1.0, 3 + k % 40)};
        break;
      case 1:
        o = {fill_test::StarRing(random, 0, 0, 0.6, 1.0, 8 + k % 30),
             fill_test::StarRing(random, 0, 0, 0.1, 0.4, 3 + k % 9, k % 3 == 0)};
        break;
      case 2:
        for (int j = 0; j < 2 + k % 3; ++j) {
          o.push_back(fill_test::StarRing(random, 2.5 * j, 0, 0.5, 1.0, 3 + (k + j) % 12));
        }
        break;
      case 3:
        o = {fill_test::RectangleRing(-1, -0.5, 1, 0.5, 1 + k % 6)};
        if (k % 16 == 3) o.push_back(fill_test::RectangleRing(-0.5, -0.25, 0.5, 0.25, 2));
        break;
      case 4: {
        Ring ring = fill_test::StarRing(random, 0, 0, 0.4, 1.0, 4 + k % 20);
        ring.push_back(ring.front());  // the ring closed by repeating its first point
        o = {ring};
        break;
      }
      case 5:
        o = {fill_test::RectangleRing(-1, -1, 0, 0, k % 3), fill_test::RectangleRing(0, 0, 1, 1)};
        break;
      case 6:
        // A hole along the outline's bottom edge, or touching it at one point.
        o = {fill_test::RectangleRing(-1, -1, 1, 1, k % 2)};
        if (k % 16 == 6) {
          o.push_back(fill_test::RectangleRing(-0.5, -1, 0.5, 0.2 + 0.5 * unit(random)));
        } else {
          o.push_back({{static_cast<float>(unit(random) - 0.5), -1}, {0.5f, 0.5f}, {-0.5f, 0.5f}});
        }
        break;
      default: {
        // Two rectangles sharing part of a side: collinear overlapping edges.
        const double y0 = -0.9 * unit(random), y1 = 0.1 + 0.9 * unit(random);
        o = {fill_test::RectangleRing(-1, -1, 0, 0.5), fill_test::RectangleRing(0, y0, 1, y1)};
        break;
      }
    }
    for (Ring& ring : o) {
      for (auto& p : ring) {
        p = {static_cast<float>(p.x * size), static_cast<float>(p.y * size)};
      }
    }
    const double offset = k % 5 == 0 ? 0.0 : size * std::pow(10.0, 4.0 * unit(random));
    o = fill_test::Moved(o, offset, -0.7 * offset);
    cases.push_back({std::string(kinds[kind]) + " #" + std::to_string(k), o});
  }
  return cases;
}

TEST(FillProperties, GeneratedOutlines) {
  for (const Generated& g : GeneratedOutlines()) {
    const fill_test::FillOutcome fill = fill_test::RunFill(g.outline);
    fill_test::ExpectSoundFill(g.outline, fill, g.name);
    fill_test::ExpectSameBytes(fill, fill_test::RunFill(g.outline), g.name);
  }
}

Outline LoadFixture(const std::filesystem::path& path) {
  std::ifstream in(path);
  const nlohmann::json rings = nlohmann::json::parse(in);
  Outline outline;
  for (const auto& r : rings) {
    Ring ring;
    for (const auto& p : r) ring.push_back({p[0].get<float>(), p[1].get<float>()});
    if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y) {
      ring.pop_back();
    }
    outline.push_back(ring);
  }
  return outline;
}

size_t PointCount(const Outline& outline) {
  size_t n = 0;
  for (const Ring& ring : outline) n += ring.size();
  return n;
}

// Every fixture fills. Those above a few hundred points need some hundreds of megabytes for the
// tessellator's quadratic pools, so they only run on request (--gtest_also_run_disabled_tests).
int ExpectFixturesFill(size_t minPoints, size_t maxPoints) {
  const std::filesystem::path dir = std::filesystem::path(OUTLINE2D_FIXTURES) / "polygons";
  if (!std::filesystem::exists(dir)) return -1;
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().stem().string();
    const Outline outline = LoadFixture(entry.path());
    if (PointCount(outline) < minPoints || PointCount(outline) > maxPoints) continue;
    const fill_test::FillOutcome fill = fill_test::RunFill(outline);
    fill_test::ExpectSoundFill(outline, fill, name);
    fill_test::ExpectSameBytes(fill, fill_test::RunFill(outline), name);
    checked += 1;
  }
  return checked;
}

TEST(FillProperties, RealWorldFixtures) {
  const int checked = ExpectFixturesFill(0, 400);
  if (checked < 0) GTEST_SKIP() << "no fixtures beside the clone";
  EXPECT_GE(checked, 16);
}
TEST(FillProperties, DISABLED_LargeRealWorldFixtures) {
  EXPECT_EQ(ExpectFixturesFill(401, 2000), 2);
}

}  // namespace
