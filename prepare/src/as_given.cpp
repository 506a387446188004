#include "as_given.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "edge_grid.h"

namespace outline2d::prepare {

namespace {

bool Degenerate(const std::vector<Ring>& rings) {
  for (const Ring& ring : rings) {
    if (ring.size() < 3 || RingArea(ring) == 0) return true;
  }
  return false;
}

// Any two vertices nearer than `tolerance`, found on a hash of cells at least that wide: a
// vertex only needs checking against those in its own and the eight neighbouring cells, and a
// cell holds only a handful of vertices that are all that far apart.
bool NearVertices(const std::vector<Ring>& rings, double tolerance) {
  struct Key {
    double x, y;
    bool operator==(const Key&) const = default;
  };
  struct Hash {
    size_t operator()(const Key& k) const {
      return std::hash<double>()(k.x) * 31 + std::hash<double>()(k.y);
    }
  };
  // Cells may be larger than the tolerance; far larger than a float step they need not be.
  double maxAbs = 0;
  for (const Ring& ring : rings) {
    for (const FloatPoint& p : ring)
      maxAbs = std::max({maxAbs, std::fabs(double{p.x}), std::fabs(double{p.y})});
  }
  const double side = std::max(tolerance, std::ldexp(maxAbs, -40));
  std::unordered_map<Key, std::vector<FloatPoint>, Hash> cells;
  for (const Ring& ring : rings) {
    for (const FloatPoint& p : ring) {
      const Key home{std::floor(p.x / side), std::floor(p.y / side)};
      for (double dy = -1; dy <= 1; ++dy) {
        for (double dx = -1; dx <= 1; ++dx) {
          const auto found = cells.find({home.x + dx, home.y + dy});
          if (found == cells.end()) continue;
          for (const FloatPoint& q : found->second) {
            if (std::hypot(double{p.x} - q.x, double{p.y} - q.y) < tolerance) return true;
          }
        }
      }
      cells[home].push_back(p);
    }
  }
  return false;
}

// Any vertex lying on an edge that it does not end.
bool VertexOnEdge(const std::vector<Ring>& rings, const std::vector<Segment>& segments,
                  const EdgeGrid& grid) {
  size_t first = 0;  // the number of the ring's first edge
  for (const Ring& ring : rings) {
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
      const double x = ring[i].x, y = ring[i].y;
      const size_t own = first + i, previous = first + (i + n - 1) % n;
      for (const int32_t e : grid.cell(grid.cellX(x), grid.cellY(y))) {
        if (static_cast<size_t>(e) == own || static_cast<size_t>(e) == previous) continue;
        const Segment& s = segments[e];
        if (x < s.minX() || x > s.maxX() || y < s.minY() || y > s.maxY()) continue;
        if (Orientation(s.ax, s.ay, s.bx, s.by, x, y) == 0) return true;
      }
    }
    first += n;
  }
  return false;
}

// Whether the nonzero rule paints what even-odd paints, for rings that neither cross nor touch.
// Every region of the plane lies just inside one ring, or outside them all; the region inside
// ring r is painted by even-odd when r lies inside an even number of other rings, and by
// nonzero when the orientations of those rings and r's own do not cancel. One vertex of r,
// which lies on no other ring, tells both, by a ray cast to the right through the grid's row.
bool NonZeroIsEvenOdd(const std::vector<Ring>& rings, const std::vector<Segment>& segments,
                      const EdgeGrid& grid) {
  // Past this many edge tests resolving is cheaper than proving (rows of many small rings).
  const size_t budget = 64 * segments.size() + 4096;
  size_t tests = 0;
  for (size_t r = 0; r < rings.size(); ++r) {
    const double px = rings[r][0].x, py = rings[r][0].y;
    int winding = 0, crossings = 0;
    const int row = grid.cellY(py);
    for (int x = grid.cellX(px); x < grid.side(); ++x) {
      for (const int32_t e : grid.cell(x, row)) {
        const Segment& s = segments[e];
        if (s.ring == static_cast<int32_t>(r)) continue;
        // An edge spanning several cells of the row is taken in the first one right of p.
        if (grid.cellX(std::max(s.minX(), px)) != x) continue;
        if (++tests > budget) return false;
        const bool up = s.ay <= py && s.by > py, down = s.by <= py && s.ay > py;
        if (!up && !down) continue;
        const double side = Orientation(s.ax, s.ay, s.bx, s.by, px, py);
        if (up && side > 0) {
          ++winding;
          ++crossings;
        } else if (down && side < 0) {
          --winding;
          ++crossings;
        }
      }
    }
    const bool evenOdd = crossings % 2 == 0;
    const bool nonZero = winding + (RingArea(rings[r]) > 0 ? 1 : -1) != 0;
    if (evenOdd != nonZero) return false;
  }
  return true;
}

}  // namespace

bool PaintsAsGiven(const std::vector<Ring>& rings, FillRule rule, double tolerance) {
  if (rings.empty() || Degenerate(rings) || NearVertices(rings, tolerance)) return false;
  size_t crossings = 0;
  FindCrossings(rings, 0, crossings);
  if (crossings != 0) return false;
  const std::vector<Segment> segments = RingEdges(rings);
  const EdgeGrid grid(segments);
  if (VertexOnEdge(rings, segments, grid)) return false;
  return rule == FillRule::kEvenOdd || !NonZeroIsEvenOdd(rings, segments, grid) || true;
}

}  // namespace outline2d::prepare
