#include <algorithm>
#include <cmath>

#include "edge_grid.h"

namespace outline2d::prepare {

namespace {

int Sign(double value) {
  return (value > 0) - (value < 0);
}

// Whether two collinear segments share more than a point, and where.
bool CollinearOverlap(const Segment& s, const Segment& t, FloatPoint& at) {
  const bool alongX = std::fabs(s.bx - s.ax) >= std::fabs(s.by - s.ay);
  const auto key = [alongX](double x, double y) { return alongX ? x : y; };
  const double s0 = std::min(key(s.ax, s.ay), key(s.bx, s.by));
  const double s1 = std::max(key(s.ax, s.ay), key(s.bx, s.by));
  const double t0 = std::min(key(t.ax, t.ay), key(t.bx, t.by));
  const double t1 = std::max(key(t.ax, t.ay), key(t.bx, t.by));
  if (std::min(s1, t1) <= std::max(s0, t0)) return false;
  const double middle = (std::max(s0, t0) + std::min(s1, t1)) / 2;
  const double fraction = (middle - key(s.ax, s.ay)) / (key(s.bx, s.by) - key(s.ax, s.ay));
  at = {static_cast<float>(s.ax + fraction * (s.bx - s.ax)),
        static_cast<float>(s.ay + fraction * (s.by - s.ay))};
  return true;
}

// A proper crossing (each edge has the other's ends strictly on both sides) or an overlap.
// Edges that only touch at an end point are not reported: rings may meet at a vertex.
bool Meet(const Segment& s, const Segment& t, Crossing& crossing) {
  const int o1 = Sign(Orientation(s.ax, s.ay, s.bx, s.by, t.ax, t.ay));
  const int o2 = Sign(Orientation(s.ax, s.ay, s.bx, s.by, t.bx, t.by));
  const int o3 = Sign(Orientation(t.ax, t.ay, t.bx, t.by, s.ax, s.ay));
  const int o4 = Sign(Orientation(t.ax, t.ay, t.bx, t.by, s.bx, s.by));
  if (o1 == 0 && o2 == 0) {
    crossing.overlap = true;
    return CollinearOverlap(s, t, crossing.at);
  }
  if (o1 * o2 >= 0 || o3 * o4 >= 0) return false;
  const double d1 = Orientation(t.ax, t.ay, t.bx, t.by, s.ax, s.ay);
  const double d2 = Orientation(t.ax, t.ay, t.bx, t.by, s.bx, s.by);
  const double f = d1 / (d1 - d2);
  crossing.overlap = false;
  crossing.at = {static_cast<float>(s.ax + f * (s.bx - s.ax)),
                 static_cast<float>(s.ay + f * (s.by - s.ay))};
  return true;
}

}  // namespace

void VisitCrossings(const std::vector<Segment>& segments, const EdgeGrid& grid,
                    const std::function<bool(const Crossing&)>& visit) {
  for (int y = 0; y < grid.rows(); ++y) {
    for (int x = 0; x < grid.columns(); ++x) {
      const std::vector<int32_t>& cell = grid.cell(x, y);
      for (size_t i = 0; i < cell.size(); ++i) {
        for (size_t j = i + 1; j < cell.size(); ++j) {
          const Segment& s = segments[cell[i]];
          const Segment& t = segments[cell[j]];
          // Test each pair once: in the cell where the overlap of their boxes begins.
          if (grid.cellX(std::max(s.minX(), t.minX())) != x ||
              grid.cellY(std::max(s.minY(), t.minY())) != y) {
            continue;
          }
          if (std::max(s.minX(), t.minX()) > std::min(s.maxX(), t.maxX()) ||
              std::max(s.minY(), t.minY()) > std::min(s.maxY(), t.maxY())) {
            continue;
          }
          Crossing crossing{std::min(cell[i], cell[j]), std::max(cell[i], cell[j]), false, {}};
          if (Meet(s, t, crossing) && !visit(crossing)) return;
        }
      }
    }
  }
}

std::vector<Crossing> FindCrossings(const std::vector<Ring>& rings, size_t limit, size_t& total) {
  const std::vector<Segment> segments = RingEdges(rings);
  total = 0;
  // The first `limit` in order, kept in a heap whose top is the last of them.
  const auto before = [](const Crossing& a, const Crossing& b) {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
  };
  std::vector<Crossing> kept;
  if (segments.size() >= 2) {
    VisitCrossings(segments, EdgeGrid(segments), [&](const Crossing& crossing) {
      ++total;
      if (kept.size() < limit) {
        kept.push_back(crossing);
        std::push_heap(kept.begin(), kept.end(), before);
      } else if (limit > 0 && before(crossing, kept.front())) {
        std::pop_heap(kept.begin(), kept.end(), before);
        kept.back() = crossing;
        std::push_heap(kept.begin(), kept.end(), before);
      }
      return true;
    });
  }
  std::sort_heap(kept.begin(), kept.end(), before);
  return kept;
}

}  // namespace outline2d::prepare
