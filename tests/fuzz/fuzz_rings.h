// Outlines of up to about a thousand points from a few fuzz bytes: nested star-shaped rings
// (each one simple, each inside the one before), optionally snapped to a coarse grid or moved
// far from the origin, then a few edits that break them on purpose (a point moved, merged with
// another, an edge rerouted, repeated or dropped). The points come from a small generator that
// the fuzzer seeds, so the fuzzer reaches large inputs without spelling out every coordinate.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"

namespace fuzz {

// splitmix64: cheap, and every seed gives a different stream.
class Stream {
 public:
  explicit Stream(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }  // in [0, 1)

 private:
  uint64_t state_;
};

struct Rings {
  std::vector<Point2> points;
  std::vector<OutlineEdge> edges;
  std::vector<int32_t> ringStarts;  // the first edge of each ring
  // Nested simple rings with points far apart compared with float rounding, neither snapped,
  // moved nor edited: the even-odd area is then known and nothing needs preparing.
  bool clean = false;
  double evenOddArea = 0;
};

// Twice the signed area of the ring of `count` points from `first`, in double.
inline double ShoelaceTwice(const std::vector<Point2>& points, size_t first, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const Point2 p = points[first + i];
    const Point2 q = points[first + (i + 1) % count];
    sum += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
  }
  return sum;
}

// The distance from (cx, cy) to the nearest edge of the ring of `count` points from `first`.
inline double NearestEdgeDistance(const std::vector<Point2>& points, size_t first, size_t count,
                                  double cx, double cy) {
  double nearest = INFINITY;
  for (size_t i = 0; i < count; ++i) {
    const Point2 p = points[first + i];
    const Point2 q = points[first + (i + 1) % count];
    const double dx = static_cast<double>(q.x) - p.x, dy = static_cast<double>(q.y) - p.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((cx - p.x) * dx + (cy - p.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    nearest = std::min(nearest, std::hypot(p.x + t * dx - cx, p.y + t * dy - cy));
  }
  return nearest;
}

// A point count of at most `most`: small ones as likely as large ones, whatever `most` is.
inline int32_t PointBudget(FuzzedDataProvider& data, int32_t most) {
  static constexpr int32_t kScales[] = {12, 48, 200, 1000};
  const int32_t scale = kScales[data.ConsumeIntegralInRange<int>(0, 3)];
  return 3 + data.ConsumeIntegral<uint16_t>() % (std::min(scale, most) - 2);
}

inline Rings GenerateRings(FuzzedDataProvider& data, int32_t mostPoints) {
  Rings rings;
  const int32_t total = PointBudget(data, mostPoints);
  // Inner rings need outer ones of at least 4 points: see below.
  const int32_t ringCount =
      std::min<int32_t>(data.ConsumeIntegralInRange<int32_t>(1, 3), std::max(1, total / 4));
  const double cx = data.ConsumeIntegralInRange<int>(-64, 64);
  const double cy = data.ConsumeIntegralInRange<int>(-64, 64);
  const double radius = data.ConsumeIntegralInRange<int>(1, 64);
  const double radialJitter = data.ConsumeIntegralInRange<int>(0, 4) / 10.0;  // up to 0.4
  const double angularJitter = data.ConsumeIntegralInRange<int>(0, 4) / 5.0;  // up to 0.8
  const uint8_t windings = data.ConsumeIntegral<uint8_t>();
  Stream stream(data.ConsumeIntegral<uint64_t>());

  // Ring k has its points in order of angle about the centre, so it is simple. With 4 points or
  // more no angular gap reaches a half turn (2 pi (1 + 0.8) / 4 < pi), so the ring holds the
  // disc out to its nearest edge, and ring k + 1 is drawn inside 0.9 of that radius. Points stay
  // apart by far more than float rounding at these coordinates.
  double outer = radius, area = 0;
  for (int32_t k = 0; k < ringCount; ++k) {
    // Radii below 1/4 would bring neighbouring points too near the float spacing at 128.
    if (outer < 0.25) break;
    // The inner rings a quarter of the points each (4 at least), the outer one the rest.
    const int32_t inner = std::max<int32_t>(4, total / 4);
    const int32_t count = k == 0 ? total - inner * (ringCount - 1) : inner;
    const int32_t first = static_cast<int32_t>(rings.points.size());
    for (int32_t i = 0; i < count; ++i) {
      const double angle = 2 * M_PI * (i + angularJitter * stream.Unit()) / count;
      const double r = outer * (1 - radialJitter * stream.Unit());
      rings.points.push_back({static_cast<float>(cx + r * std::cos(angle)),
                              static_cast<float>(cy + r * std::sin(angle))});
    }
    outer = 0.9 * NearestEdgeDistance(rings.points, first, count, cx, cy);
    if ((windings >> k) & 1) {
      std::reverse(rings.points.begin() + first, rings.points.end());
    }
    rings.ringStarts.push_back(first);
    for (int32_t i = 0; i < count; ++i) {
      rings.edges.push_back({first + i, first + (i + 1) % count});
    }
    const double ringArea = std::fabs(ShoelaceTwice(rings.points, first, count)) / 2;
    area += k % 2 == 0 ? ringArea : -ringArea;
  }
  rings.clean = true;
  rings.evenOddArea = area;

  // Snapping to a coarse grid makes coincident points, zero-length edges and collinear overlaps;
  // a far centre makes the fill move the points next to the origin first.
  const int placement = data.ConsumeIntegralInRange<int>(0, 7);
  if (placement == 1) {
    const float step = static_cast<float>(data.ConsumeIntegralInRange<int>(1, 16)) / 4.0f;
    for (Point2& p : rings.points) {
      p = {std::round(p.x / step) * step, std::round(p.y / step) * step};
    }
    rings.clean = false;
  } else if (placement == 2) {
    const float offset = std::ldexp(1.0f, data.ConsumeIntegralInRange<int>(8, 30));
    for (Point2& p : rings.points) p = {p.x + offset, p.y - offset};
    rings.clean = false;
  }

  const int32_t edits = data.ConsumeIntegralInRange<int32_t>(0, 3) == 3
                            ? data.ConsumeIntegralInRange<int32_t>(1, 8)
                            : 0;
  for (int32_t e = 0; e < edits && !rings.edges.empty(); ++e) {
    rings.clean = false;
    const int32_t pointCount = static_cast<int32_t>(rings.points.size());
    const int32_t edgeCount = static_cast<int32_t>(rings.edges.size());
    const int kind = data.ConsumeIntegralInRange<int>(0, 5);
    const int32_t i = data.ConsumeIntegralInRange<int32_t>(0, edgeCount - 1);
    const int32_t j = data.ConsumeIntegralInRange<int32_t>(0, pointCount - 1);
    OutlineEdge& edge = rings.edges[i];
    switch (kind) {
      case 0:
        rings.points[edge.start] = {Coordinate(data), Coordinate(data)};
        break;
      case 1:
        rings.points[edge.start] = rings.points[j];
        break;
      case 2:
        edge.end = j;
        break;
      case 3:
        rings.edges.push_back({edge.start, j});
        break;
      case 4:
        rings.edges.push_back(data.ConsumeBool() ? edge : OutlineEdge{edge.end, edge.start});
        break;
      default:
        rings.edges.erase(rings.edges.begin() + i);
        break;
    }
  }
  return rings;
}

}  // namespace fuzz
