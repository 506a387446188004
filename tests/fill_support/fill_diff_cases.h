// The outlines of the differential fill tests: every kind the property tests generate, at sizes
// from a few to a few thousand vertices, near and far from the origin, plus the real-world
// fixtures. Each case is a mesh, so that broken inputs (open outlines, bad edges, NaN) can be
// given too.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "fill_support/fill_geometry.h"

namespace fill_test {

struct DiffCase {
  std::string name;
  Mesh mesh;
};

// The full run (thousands of outlines up to a few thousand vertices) on request; otherwise a
// bounded share that CI can afford.
inline bool FullDiffRun() {
  const char* full = std::getenv("OUTLINE2D_FILL_DIFF_FULL");
  return full != nullptr && *full != '\0' && *full != '0';
}

// A ring through random points with coordinates on a coarse grid: collinear runs, repeated
// points, touching and crossing edges.
inline Ring GridRing(std::mt19937& random, int n, int grid) {
  std::uniform_int_distribution<int> cell(0, grid);
  Ring ring;
  for (int i = 0; i < n; ++i) ring.push_back({float(cell(random)), float(cell(random))});
  return ring;
}

// A comb: many teeth, so that the sweep holds many chains at once.
inline Ring CombRing(int teeth) {
  Ring ring;
  for (int t = 0; t < teeth; ++t) {
    ring.push_back({float(2 * t), 0});
    ring.push_back({float(2 * t) + 1, 10});
  }
  ring.push_back({float(2 * teeth), 0});
  ring.push_back({float(2 * teeth), -1});
  ring.push_back({0, -1});
  return ring;
}

inline Outline GeneratedOutline(std::mt19937& random, int kind, int n) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Outline o;
  switch (kind) {
    case 0:
      o = {StarRing(random, 0, 0, 0.3, 1.0, std::max(3, n))};
      break;
    case 1: {
      const int holes = 1 + n / 24;
      o = {StarRing(random, 0, 0, 0.9, 1.0, std::max(8, n / 2))};
      const int side = static_cast<int>(std::ceil(std::sqrt(holes)));
      const double cell = 1.2 / side;
      for (int h = 0; h < holes; ++h) {
        const double x = -0.6 + cell * (h % side + 0.5), y = -0.6 + cell * (h / side + 0.5);
        o.push_back(StarRing(random, x, y, 0.1 * cell, 0.4 * cell, 3 + h % 9, h % 3 == 0));
      }
      break;
    }
    case 2:
      for (int j = 0; j < 2 + n / 40; ++j) {
        o.push_back(StarRing(random, 2.5 * j, 0, 0.5, 1.0, 3 + (n + j) % 40));
      }
      break;
    case 3:
      o = {RectangleRing(-1, -0.5, 1, 0.5, 1 + n / 4)};
      if (n % 4 == 3) o.push_back(RectangleRing(-0.5, -0.25, 0.5, 0.25, 2));
      break;
    case 4: {
      Ring ring = StarRing(random, 0, 0, 0.4, 1.0, std::max(4, n));
      ring.push_back(ring.front());
      o = {ring};
      break;
    }
    case 5:
      o = {RectangleRing(-1, -1, 0, 0, n % 5), RectangleRing(0, 0, 1, 1, n % 3)};
      break;
    case 6:
      o = {RectangleRing(-1, -1, 1, 1, n % 4)};
      if (n % 2 == 0) {
        o.push_back(RectangleRing(-0.5, -1, 0.5, 0.2 + 0.5 * unit(random)));
      } else {
        o.push_back({{static_cast<float>(unit(random) - 0.5), -1}, {0.5f, 0.5f}, {-0.5f, 0.5f}});
      }
      break;
    case 7: {
      const double y0 = -0.9 * unit(random), y1 = 0.1 + 0.9 * unit(random);
      o = {RectangleRing(-1, -1, 0, 0.5, n % 3), RectangleRing(0, y0, 1, y1)};
      break;
    }
    case 8:  // nearly cocircular points: the circle test decides ties
      o = {RegularRing(0, 0, 1, std::max(3, n))};
      if (n % 3 == 0) o.push_back(RegularRing(0, 0, 0.5, std::max(3, n / 4)));
      break;
    case 9:
      o = {GridRing(random, std::max(3, n), 4 + n / 2)};
      if (n % 2 == 0) o.push_back(GridRing(random, 3 + n / 8, 4 + n / 4));
      break;
    default:
      o = {CombRing(std::max(1, n / 2))};
      break;
  }
  return o;
}
inline constexpr int kGeneratedKinds = 11;

inline Outline Scaled(Outline o, double size) {
  for (Ring& ring : o) {
    for (Point2& p : ring) p = {static_cast<float>(p.x * size), static_cast<float>(p.y * size)};
  }
  return o;
}

inline std::vector<DiffCase> GeneratedDiffCases(int count, int maxSize, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<DiffCase> cases;
  for (int k = 0; k < count; ++k) {
    const int kind = k % kGeneratedKinds;
    // Mostly small, some up to maxSize.
    const double u = unit(random);
    const int n = 3 + static_cast<int>(std::pow(u, 3.0) * (maxSize - 3));
    const double size = std::pow(10.0, -3.0 + 7.0 * unit(random));
    Outline o = Scaled(GeneratedOutline(random, kind, n), size);
    const double offset = k % 3 == 0 ? 0.0 : size * std::pow(10.0, 4.0 * unit(random));
    o = Moved(o, offset, -0.7 * offset);
    cases.push_back(
        {"kind " + std::to_string(kind) + " #" + std::to_string(k) + " n " + std::to_string(n),
         MeshOf(o)});
  }
  return cases;
}

inline Outline LoadOutline(const std::filesystem::path& path, bool dropClosingPoint) {
  std::ifstream in(path);
  const nlohmann::json rings = nlohmann::json::parse(in);
  Outline outline;
  for (const auto& r : rings) {
    Ring ring;
    for (const auto& p : r) ring.push_back({p[0].get<float>(), p[1].get<float>()});
    if (dropClosingPoint && ring.size() > 1 && ring.front().x == ring.back().x &&
        ring.front().y == ring.back().y) {
      ring.pop_back();
    }
    if (!ring.empty()) outline.push_back(ring);
  }
  return outline;
}

// Every fixture with its closing point dropped and as it is, at its place and far away.
inline std::vector<DiffCase> FixtureDiffCases(const std::filesystem::path& dir, size_t maxPoints) {
  std::vector<DiffCase> cases;
  if (!std::filesystem::exists(dir)) return cases;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    for (const bool drop : {true, false}) {
      const Outline outline = LoadOutline(entry.path(), drop);
      size_t points = 0;
      for (const Ring& ring : outline) points += ring.size();
      if (points > maxPoints) continue;
      const std::string name = entry.path().stem().string() + (drop ? "" : " (closed)");
      cases.push_back({name, MeshOf(outline)});
      cases.push_back({name + " far", MeshOf(Moved(outline, 3.0e5, -2.0e5))});
    }
  }
  return cases;
}

// Inputs that are not clean closed outlines: open rings, edges past the points or the mesh,
// NaN and infinite coordinates, too few edges.
inline std::vector<DiffCase> BrokenDiffCases(uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<DiffCase> cases;
  const Outline square = {RectangleRing(0, 0, 1, 1, 1)};
  for (int k = 0; k < 12; ++k) {
    Mesh m = MeshOf({StarRing(random, 0, 0, 0.3, 1.0, 5 + k)});
    m.edges.pop_back();  // open: the last vertex starts no edge
    cases.push_back({"open #" + std::to_string(k), m});
  }
  {
    Mesh m = MeshOf(square);
    m.edges[2].start = static_cast<int32_t>(m.edges.size());  // a start at E
    cases.push_back({"start at E", m});
    m = MeshOf(square);
    m.edges[3].end = 1000;  // an end past the points
    cases.push_back({"end past the points", m});
    m = MeshOf(square);
    m.edges.push_back({2, 5});
    m.edges.push_back({6, 1});
    cases.push_back({"extra edges", m});
  }
  for (const float bad : {std::nanf(""), INFINITY, -INFINITY, 3.0e38f}) {
    Outline o = {StarRing(random, 0, 0, 0.3, 1.0, 9)};
    o[0][4].x = bad;
    cases.push_back({"coordinate " + std::to_string(bad), MeshOf(o)});
    o[0][4] = {0.1f, bad};
    cases.push_back({"coordinate y " + std::to_string(bad), MeshOf(o)});
  }
  cases.push_back({"two edges", MeshOf({{{0, 0}, {1, 0}}})});
  cases.push_back({"collinear", MeshOf({{{0, 0}, {1, 0}, {2, 0}, {3, 0}}})});
  cases.push_back({"one point", MeshOf({{{1, 1}, {1, 1}, {1, 1}, {1, 1}}})});
  return cases;
}

}  // namespace fill_test
