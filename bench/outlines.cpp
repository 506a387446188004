/*
 * Makes outlines by formula or from JSON and flattens them for the library. The generators place
 * rings with Circle, and the loader brings files to the same form, in which the last point does
 * not repeat the first. OutlineVertices and ClosedLineList walk the rings in the same order, so
 * the indices of one refer to the positions of the other.
 */
#include "outlines.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <stdexcept>

namespace outline2d::bench {
namespace {

// Radius of the generated outlines: coordinates of the size the sample files use.
constexpr double kRadius = 1000.0;

// Starts at angle 0 and goes towards increasing angle, stopping one step short of the full turn: n
// = 4 gives 0, 90, 180 and 270 degrees.
Ring Circle(int32_t n, double centreX, double centreY, double radius) {
  Ring ring;
  ring.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    // The product is a double before the division, so i / n is never cut to an integer.
    const double angle = 2.0 * std::numbers::pi * i / n;
    ring.push_back({static_cast<float>(centreX + radius * std::cos(angle)),
                    static_cast<float>(centreY + radius * std::sin(angle))});
  }
  return ring;
}

bool SamePoint(const Point2& a, const Point2& b) {
  return a.x == b.x && a.y == b.y;
}

}  // namespace

int32_t Outline::vertexCount() const {
  size_t count = 0;
  for (const Ring& ring : rings) count += ring.size();
  return static_cast<int32_t>(count);
}

Outline ConvexPolygon(int32_t n) {
  return {"convex", {Circle(n, 0, 0, kRadius)}};
}

Outline StarPolygon(int32_t n) {
  Ring ring = Circle(n, 0, 0, kRadius);
  // The centre is the origin, so halving the coordinates pulls every odd point straight inwards,
  // from radius 1000 to 500.
  for (size_t i = 1; i < ring.size(); i += 2) {
    ring[i].x *= 0.5f;
    ring[i].y *= 0.5f;
  }
  return {"star", {std::move(ring)}};
}

// For n = 64 the outer ring has 32 points and the 4 holes have 8 each, 64 in all. The total equals
// n only when n is a multiple of 16.
Outline PolygonWithHoles(int32_t n) {
  Outline outline{"holes", {Circle(n / 2, 0, 0, kRadius)}};
  const int32_t holes = std::max(1, n / 16);
  const auto perSide = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(holes))));
  // The grid fills the square inscribed in the outer circle, with room to spare.
  const double side = 1.2 * kRadius;
  // With 4 holes perSide is 2 and a cell is 600 wide. The square's corners lie about 849 from the
  // centre, inside the radius of 1000.
  const double cell = side / perSide;
  for (int32_t h = 0; h < holes; ++h) {
    const double x = -side / 2 + cell * (h % perSide + 0.5);
    const double y = -side / 2 + cell * (h / perSide + 0.5);
    // A radius of 0.3 cells leaves 0.4 cells between neighbouring holes, so they never touch.
    Ring hole = Circle(8, x, y, 0.3 * cell);
    std::reverse(hole.begin(), hole.end());  // holes walk the other way, as usual in files
    outline.rings.push_back(std::move(hole));
  }
  return outline;
}

Outline RingGrid(int32_t edgeCount, int32_t ringSize) {
  Outline outline{"rings", {}};
  // Rounds up so that a remainder gets its own ring: 100 edges in rings of 64 make 2 rings, of 64
  // and 36 points.
  const int32_t rings = (edgeCount + ringSize - 1) / ringSize;
  const auto perSide = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(rings))));
  for (int32_t r = 0; r < rings; ++r) {
    const int32_t size = std::min(ringSize, edgeCount - r * ringSize);
    // Centres 3 apart with radius 1 keep the rings separate.
    outline.rings.push_back(Circle(size, 3.0 * (r % perSide), 3.0 * (r / perSide), 1.0));
  }
  return outline;
}

Outline LoadSampleOutline(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  Outline outline;
  outline.name = path.substr(path.find_last_of('/') + 1);
  // Cuts at the first dot, so "dir/water3.json" is named "water3"; this name becomes part of the
  // benchmark name.
  outline.name = outline.name.substr(0, outline.name.find('.'));
  // Malformed JSON, or a point with fewer than two numbers, throws out of this function.
  for (const auto& jsonRing : nlohmann::json::parse(in)) {
    Ring ring;
    for (const auto& p : jsonRing) ring.push_back({p.at(0).get<float>(), p.at(1).get<float>()});
    // ClosedLineList adds the closing line itself, so a repeated point would make an edge of zero
    // length. The size test keeps a single point from being compared with itself and dropped.
    if (ring.size() > 1 && SamePoint(ring.front(), ring.back())) ring.pop_back();
    if (!ring.empty()) outline.rings.push_back(std::move(ring));
  }
  return outline;
}

std::string SamplePath(const std::string& fileName) {
  return std::string(OUTLINE2D_SAMPLES_DIR) + "/" + fileName;
}

std::vector<Vertex3> OutlineVertices(const Outline& outline) {
  std::vector<Vertex3> vertices;
  vertices.reserve(static_cast<size_t>(outline.vertexCount()));
  for (const Ring& ring : outline.rings) {
    for (const Point2& p : ring) vertices.push_back({p.x, p.y, 0.0f});
  }
  return vertices;
}

std::vector<int32_t> ClosedLineList(const Outline& outline) {
  std::vector<int32_t> lines;
  lines.reserve(2 * static_cast<size_t>(outline.vertexCount()));
  int32_t first = 0;
  for (const Ring& ring : outline.rings) {
    const auto n = static_cast<int32_t>(ring.size());
    for (int32_t i = 0; i < n; ++i) {
      lines.push_back(first + i);
      // The modulo wraps within the ring before the offset is added: in a ring of 3 starting at 4,
      // the last line is (6, 4).
      lines.push_back(first + (i + 1) % n);
    }
    first += n;
  }
  return lines;
}

}  // namespace outline2d::bench
