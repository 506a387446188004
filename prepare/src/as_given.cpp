#include "as_given.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <tuple>

#include "edge_grid.h"
#include "edge_sweep.h"

namespace outline2d::prepare {

namespace {

bool Degenerate(const std::vector<Ring>& rings) {
  for (const Ring& ring : rings) {
    if (ring.size() < 3 || RingArea(ring) == 0) return true;
  }
  return false;
}

// Any two vertices nearer than `tolerance`, among vertices sorted by the square cells, at
// least that wide, that they fall in: a vertex only needs checking against those in its own
// and the eight neighbouring cells, and a cell holds only a handful of vertices that are all
// that far apart.
bool NearVertices(const std::vector<Ring>& rings, double tolerance) {
  struct Vertex {
    int64_t cx, cy;
    float x, y;
    auto operator<=>(const Vertex& o) const { return std::tie(cx, cy) <=> std::tie(o.cx, o.cy); }
  };
  // Cells may be wider than the tolerance; far wider than a float step they need not be, and
  // so the cell numbers stay below 2^41.
  double maxAbs = 0;
  for (const Ring& ring : rings) {
    for (const FloatPoint& p : ring) {
      maxAbs = std::max({maxAbs, std::fabs(double{p.x}), std::fabs(double{p.y})});
    }
  }
  const double side = std::max(tolerance, std::ldexp(maxAbs, -40));
  std::vector<Vertex> vertices;
  for (const Ring& ring : rings) {
    for (const FloatPoint& p : ring) {
      vertices.push_back({static_cast<int64_t>(std::floor(p.x / side)),
                          static_cast<int64_t>(std::floor(p.y / side)), p.x, p.y});
    }
  }
  std::sort(vertices.begin(), vertices.end());
  for (size_t i = 0; i < vertices.size(); ++i) {
    const Vertex& v = vertices[i];
    for (int64_t dx = -1; dx <= 1; ++dx) {
      const Vertex from{v.cx + dx, v.cy - 1, 0, 0};
      for (auto q = std::lower_bound(vertices.begin(), vertices.end(), from);
           q != vertices.end() && q->cx == from.cx && q->cy <= v.cy + 1; ++q) {
        if (q - vertices.begin() != static_cast<ptrdiff_t>(i) &&
            std::hypot(double{v.x} - q->x, double{v.y} - q->y) < tolerance) {
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

bool PaintsAsGiven(const std::vector<Ring>& rings, FillRule rule, double tolerance) {
  if (rings.empty() || Degenerate(rings) || NearVertices(rings, tolerance)) return false;
  const std::vector<Segment> segments = RingEdges(rings);
  // No two vertices coincide, so edges that meet at all cross, overlap or touch, save a ring's
  // edges at their shared vertex; and the sweep finds a vertex on another edge when the vertex's
  // edges come next to that edge.
  const auto apart = [&segments](int32_t a, int32_t b) {
    const Segment& s = segments[std::min(a, b)];
    const Segment& t = segments[std::max(a, b)];
    Crossing crossing;
    bool touch = false;
    return EdgesMeet(s, t, crossing, &touch) || touch ? Neighbours::kStop : Neighbours::kApart;
  };
  if (rule == FillRule::kEvenOdd) return SweepEdges(segments, apart);
  // Every region of the plane lies just inside one ring, or outside them all; the region inside
  // ring r is painted by even-odd when r lies inside an even number of other rings, and by
  // nonzero when the orientations of those rings and r's own do not cancel. The other rings'
  // edges below r's leftmost vertex tell both.
  return SweepEdges(segments, apart, [&rings](int32_t r, int winding, int count) {
    const bool evenOdd = count % 2 == 0;
    const bool nonZero = winding + (RingArea(rings[r]) > 0 ? 1 : -1) != 0;
    return evenOdd == nonZero;
  });
}

}  // namespace outline2d::prepare
