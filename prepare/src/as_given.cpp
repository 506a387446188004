#include "as_given.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <iterator>
#include <tuple>
#include <utility>

#include "edge_grid.h"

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

// How many edges the grid lists from each cell to the end of its row or column, either way: a
// ray from a point is cast along the shortest of the four.
class RayCosts {
 public:
  explicit RayCosts(const EdgeGrid& grid) : columns_(grid.columns()), rows_(grid.rows()) {
    alongRows_.assign(static_cast<size_t>(columns_ + 1) * rows_, 0);
    alongColumns_.assign(static_cast<size_t>(rows_ + 1) * columns_, 0);
    for (int y = 0; y < rows_; ++y) {
      for (int x = 0; x < columns_; ++x) {
        const size_t listed = grid.cell(x, y).size();
        size_t* row = &alongRows_[static_cast<size_t>(y) * (columns_ + 1)];
        size_t* column = &alongColumns_[static_cast<size_t>(x) * (rows_ + 1)];
        row[x + 1] = row[x] + listed;
        column[y + 1] = column[y] + listed;
      }
    }
  }
  // The direction (dx, dy), one of the four axis directions, with the fewest edges ahead.
  std::pair<int, int> cheapest(int x, int y) const {
    const size_t* row = &alongRows_[static_cast<size_t>(y) * (columns_ + 1)];
    const size_t* column = &alongColumns_[static_cast<size_t>(x) * (rows_ + 1)];
    const std::pair<size_t, std::pair<int, int>> options[] = {
        {row[columns_] - row[x], {1, 0}},
        {row[x + 1], {-1, 0}},
        {column[rows_] - column[y], {0, 1}},
        {column[y + 1], {0, -1}},
    };
    return std::min_element(std::begin(options), std::end(options),
                            [](const auto& a, const auto& b) { return a.first < b.first; })
        ->second;
  }

 private:
  int columns_, rows_;
  // Running totals of the edges listed along each row, and along each column.
  std::vector<size_t> alongRows_, alongColumns_;
};

// Whether the nonzero rule paints what even-odd paints, for rings that neither cross nor touch.
// Every region of the plane lies just inside one ring, or outside them all; the region inside
// ring r is painted by even-odd when r lies inside an even number of other rings, and by
// nonzero when the orientations of those rings and r's own do not cancel. One vertex of r,
// which lies on no other ring, tells both, by a ray cast through the grid to the nearest side.
bool NonZeroIsEvenOdd(const std::vector<Ring>& rings, const std::vector<Segment>& segments,
                      const EdgeGrid& grid) {
  // Past this many edge tests resolving is cheaper than proving (deep nests of rings).
  const size_t budget = 64 * segments.size() + 4096;
  size_t tests = 0;
  const RayCosts costs(grid);
  for (size_t r = 0; r < rings.size(); ++r) {
    const double px = rings[r][0].x, py = rings[r][0].y;
    const int cx = grid.cellX(px), cy = grid.cellY(py);
    const auto [dx, dy] = costs.cheapest(cx, cy);
    int winding = 0, crossings = 0;
    for (int x = cx, y = cy; x >= 0 && x < grid.columns() && y >= 0 && y < grid.rows();
         x += dx, y += dy) {
      for (const int32_t e : grid.cell(x, y)) {
        const Segment& s = segments[e];
        if (s.ring == static_cast<int32_t>(r)) continue;
        // An edge listed in several cells on the way is taken in the first of them.
        const bool first =
            dy == 0 ? grid.cellX(dx > 0 ? std::max(s.minX(), px) : std::min(s.maxX(), px)) == x
                    : grid.cellY(dy > 0 ? std::max(s.minY(), py) : std::min(s.maxY(), py)) == y;
        if (!first) continue;
        if (++tests > budget) return false;
        // The edge crosses the ray's line (its ends on either side of it, an end on the line
        // counted with the greater side), ahead of p when p lies on the side of the edge that
        // the ray's direction says.
        const bool across = dy == 0 ? (s.ay > py) != (s.by > py) : (s.ax > px) != (s.bx > px);
        if (!across) continue;
        const int way = dx * (s.by - s.ay) - dy * (s.bx - s.ax) > 0 ? 1 : -1;
        const double side = Orientation(s.ax, s.ay, s.bx, s.by, px, py);
        if ((side > 0 ? 1 : -1) == way && side != 0) {
          winding += way;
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
  const std::vector<Segment> segments = RingEdges(rings);
  const EdgeGrid grid(segments);
  bool crossed = false;
  VisitCrossings(segments, grid, [&crossed](const Crossing&) {
    crossed = true;
    return false;  // one is enough
  });
  if (crossed || VertexOnEdge(rings, segments, grid)) return false;
  return rule == FillRule::kEvenOdd || NonZeroIsEvenOdd(rings, segments, grid);
}

}  // namespace outline2d::prepare
