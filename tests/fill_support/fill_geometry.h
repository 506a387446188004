// Outline geometry for the fill tests: generated outlines, the outline mesh FillInterior takes,
// and the even-odd area and inside test the fill is checked against (in double).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "abi/boundary.h"

namespace fill_test {

using outline2d::OutlineEdge;
using outline2d::Point2;
using outline2d::QuadVertex;

using Ring = std::vector<Point2>;
using Outline = std::vector<Ring>;

// The outline mesh: outline vertices (kind -1) first, then four corners per edge, and the edges
// of every ring closed back to its first point.
struct Mesh {
  std::vector<QuadVertex> vertices;
  std::vector<int32_t> indices;
  std::vector<OutlineEdge> edges;
};

inline Mesh MeshOf(const Outline& outline) {
  Mesh mesh;
  std::vector<Point2> points;
  for (const Ring& ring : outline) {
    const int32_t first = static_cast<int32_t>(points.size());
    const int32_t n = static_cast<int32_t>(ring.size());
    for (int32_t i = 0; i < n; ++i) {
      points.push_back(ring[i]);
      mesh.edges.push_back({first + i, first + (i + 1) % n});
    }
  }
  for (const Point2& p : points) mesh.vertices.push_back({p.x, p.y, 0, -1, 0, 0, 0});
  const int32_t v = static_cast<int32_t>(points.size());
  for (size_t k = 0; k < mesh.edges.size(); ++k) {
    const Point2 s = points[mesh.edges[k].start], e = points[mesh.edges[k].end];
    mesh.vertices.push_back({s.x, s.y, 0, 0, 0, 0, 0});
    mesh.vertices.push_back({e.x, e.y, 0, 0, 0, 0, 0});
    mesh.vertices.push_back({s.x, s.y, 0, 1, 0, 0, 0});
    mesh.vertices.push_back({s.x, s.y, 0, 3, 0, 0, 0});
    const int32_t b = v + 4 * static_cast<int32_t>(k);
    for (int32_t i : {mesh.edges[k].start, b, b + 1, b + 1, mesh.edges[k].end, b + 2}) {
      mesh.indices.push_back(i);
    }
  }
  return mesh;
}

struct Segment {
  double x0, y0, x1, y1;
};

inline std::vector<Segment> SegmentsOf(const Outline& outline) {
  std::vector<Segment> segments;
  for (const Ring& ring : outline) {
    for (size_t i = 0; i < ring.size(); ++i) {
      const Point2 a = ring[i], b = ring[(i + 1) % ring.size()];
      segments.push_back({a.x, a.y, b.x, b.y});
    }
  }
  return segments;
}

// Even-odd inside test by crossings of a rightward ray.
inline bool InsideEvenOdd(const std::vector<Segment>& segments, double x, double y) {
  bool inside = false;
  for (const Segment& s : segments) {
    if ((s.y0 > y) == (s.y1 > y)) continue;
    const double cx = s.x0 + (y - s.y0) * (s.x1 - s.x0) / (s.y1 - s.y0);
    if (cx > x) inside = !inside;
  }
  return inside;
}

// Even-odd area by vertical slabs: between consecutive vertex and crossing x's no two segments
// cross, so the segments spanning a slab pair up bottom to top.
inline double EvenOddArea(const Outline& outline) {
  const std::vector<Segment> segments = SegmentsOf(outline);
  std::vector<double> xs;
  for (const Segment& s : segments) {
    xs.push_back(s.x0);
    xs.push_back(s.x1);
  }
  for (size_t i = 0; i < segments.size(); ++i) {
    for (size_t j = i + 1; j < segments.size(); ++j) {
      const Segment& p = segments[i];
      const Segment& q = segments[j];
      const double rx = p.x1 - p.x0, ry = p.y1 - p.y0, sx = q.x1 - q.x0, sy = q.y1 - q.y0;
      const double d = rx * sy - ry * sx;
      if (d == 0) continue;
      const double t = ((q.x0 - p.x0) * sy - (q.y0 - p.y0) * sx) / d;
      const double u = ((q.x0 - p.x0) * ry - (q.y0 - p.y0) * rx) / d;
      if (t > 0 && t < 1 && u > 0 && u < 1) xs.push_back(p.x0 + t * rx);
    }
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  double area = 0;
  std::vector<std::pair<double, double>> spans;  // (y at left, y at right)
  for (size_t k = 0; k + 1 < xs.size(); ++k) {
    const double l = xs[k], r = xs[k + 1], m = 0.5 * (l + r);
    spans.clear();
    for (const Segment& s : segments) {
      if (std::min(s.x0, s.x1) > m || std::max(s.x0, s.x1) < m || s.x0 == s.x1) continue;
      auto yAt = [&](double x) { return s.y0 + (x - s.x0) * (s.y1 - s.y0) / (s.x1 - s.x0); };
      spans.push_back({yAt(l), yAt(r)});
    }
    std::sort(spans.begin(), spans.end(),
              [](auto& a, auto& b) { return a.first + a.second < b.first + b.second; });
    for (size_t i = 0; i + 1 < spans.size(); i += 2) {
      area += 0.5 * (r - l) *
              ((spans[i + 1].first - spans[i].first) + (spans[i + 1].second - spans[i].second));
    }
  }
  return area;
}

// A star-shaped ring around (cx, cy): jittered angles, radii in [rMin, rMax].
inline Ring StarRing(std::mt19937& random, double cx, double cy, double rMin, double rMax, int n,
                     bool clockwise = false) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Ring ring;
  for (int i = 0; i < n; ++i) {
    const double angle = 2 * M_PI * (i + 0.8 * unit(random)) / n;
    const double radius = rMin + (rMax - rMin) * unit(random);
    ring.push_back({static_cast<float>(cx + radius * std::cos(angle)),
                    static_cast<float>(cy + radius * std::sin(angle))});
  }
  if (clockwise) std::reverse(ring.begin(), ring.end());
  return ring;
}

inline Ring RegularRing(double cx, double cy, double radius, int n) {
  Ring ring;
  for (int i = 0; i < n; ++i) {
    const double angle = 2 * M_PI * i / n;
    ring.push_back({static_cast<float>(cx + radius * std::cos(angle)),
                    static_cast<float>(cy + radius * std::sin(angle))});
  }
  return ring;
}

// An axis-aligned rectangle, counter-clockwise, with `perSide` extra points evenly on each side.
inline Ring RectangleRing(double x0, double y0, double x1, double y1, int perSide = 0) {
  const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  Ring ring;
  for (int c = 0; c < 4; ++c) {
    const int d = (c + 1) % 4;
    for (int k = 0; k <= perSide; ++k) {
      const double t = static_cast<double>(k) / (perSide + 1);
      ring.push_back({static_cast<float>(xs[c] + t * (xs[d] - xs[c])),
                      static_cast<float>(ys[c] + t * (ys[d] - ys[c]))});
    }
  }
  return ring;
}

inline Outline Moved(Outline outline, double dx, double dy) {
  for (Ring& ring : outline) {
    for (Point2& p : ring) {
      p = {static_cast<float>(p.x + dx), static_cast<float>(p.y + dy)};
    }
  }
  return outline;
}

inline double TriangleArea(Point2 a, Point2 b, Point2 c) {
  return 0.5 * ((static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x));
}

}  // namespace fill_test
