/*
 * Finds pairs of edges that cross or overlap, looking at x and y only. FindCrossings copies the
 * edges into segments, files them in an EdgeGrid and compares only edges that share a cell, which
 * avoids testing every edge against all others. Meet decides a pair from orientation signs and
 * hands collinear pairs to CollinearOverlap. Hits are sorted by edge index before the list is cut
 * to the limit, while the total keeps the full count.
 */
#include "crossings.h"

#include <algorithm>
#include <cmath>

namespace outline2d::tool {

namespace {

struct Segment {
  double ax, ay, bx, by;
  double minX() const { return std::min(ax, bx); }
  double maxX() const { return std::max(ax, bx); }
  double minY() const { return std::min(ay, by); }
  double maxY() const { return std::max(ay, by); }
};

// Twice the signed area of triangle a, b, c: positive when c lies left of the direction a to b
// with y up, zero when the three are collinear. For (0,0), (4,0), (1,2) it is 4*2 - 0*1 = 8.
double Orientation(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

int Sign(double value) {
  return (value > 0) - (value < 0);
}

// Whether two collinear segments share more than a point, and where.
bool CollinearOverlap(const Segment& s, const Segment& t, Point2& at) {
  // Both segments are projected on the axis along which s is longer, which keeps the divisor below
  // away from zero for any s that has length.
  const bool alongX = std::fabs(s.bx - s.ax) >= std::fabs(s.by - s.ay);
  const auto key = [alongX](double x, double y) { return alongX ? x : y; };
  const double s0 = std::min(key(s.ax, s.ay), key(s.bx, s.by));
  const double s1 = std::max(key(s.ax, s.ay), key(s.bx, s.by));
  const double t0 = std::min(key(t.ax, t.ay), key(t.bx, t.by));
  const double t1 = std::max(key(t.ax, t.ay), key(t.bx, t.by));
  // Touching at one point gives equality and is not an overlap. A zero-length s also stops here,
  // before the division.
  if (std::min(s1, t1) <= std::max(s0, t0)) return false;
  // Reports the middle of the shared stretch: for s from 0 to 4 and t from 2 to 6 it is (2 + 4) /
  // 2 = 3, a fraction of 0.75 along s.
  const double middle = (std::max(s0, t0) + std::min(s1, t1)) / 2;
  const double fraction = (middle - key(s.ax, s.ay)) / (key(s.bx, s.by) - key(s.ax, s.ay));
  at = {static_cast<float>(s.ax + fraction * (s.bx - s.ax)),
        static_cast<float>(s.ay + fraction * (s.by - s.ay))};
  return true;
}

// A proper crossing (each edge has the other's ends strictly on both sides) or an overlap.
// Edges that only touch at an end point are not reported: outlines may meet at a vertex.
bool Meet(const Segment& s, const Segment& t, Crossing& crossing) {
  const int o1 = Sign(Orientation(s.ax, s.ay, s.bx, s.by, t.ax, t.ay));
  const int o2 = Sign(Orientation(s.ax, s.ay, s.bx, s.by, t.bx, t.by));
  const int o3 = Sign(Orientation(t.ax, t.ay, t.bx, t.by, s.ax, s.ay));
  const int o4 = Sign(Orientation(t.ax, t.ay, t.bx, t.by, s.bx, s.by));
  // Both ends of t on the line through s means the two are collinear. The flag is set even if no
  // overlap follows, so the crossing is meaningful only when the result is true.
  if (o1 == 0 && o2 == 0) {
    crossing.overlap = true;
    return CollinearOverlap(s, t, crossing.at);
  }
  // A product of 0 means an end lies on the other line, a positive one that both ends are on the
  // same side.
  if (o1 * o2 >= 0 || o3 * o4 >= 0) return false;
  const double d1 = Orientation(t.ax, t.ay, t.bx, t.by, s.ax, s.ay);
  const double d2 = Orientation(t.ax, t.ay, t.bx, t.by, s.bx, s.by);
  // d1 and d2 have opposite signs here, so the divisor is not zero. For s from (0,0) to (4,0) and
  // t from (1,-1) to (1,1) they are 2 and -6, so f is 0.25 and the point is (1,0).
  const double f = d1 / (d1 - d2);
  crossing.overlap = false;
  crossing.at = {static_cast<float>(s.ax + f * (s.bx - s.ax)),
                 static_cast<float>(s.ay + f * (s.by - s.ay))};
  return true;
}

// A uniform grid over the edges' extent, about one edge per cell.
class EdgeGrid {
 public:
  EdgeGrid(const std::vector<Segment>& segments) {
    minX_ = minY_ = INFINITY;
    double maxX = -INFINITY, maxY = -INFINITY;
    for (const Segment& s : segments) {
      minX_ = std::min(minX_, s.minX());
      minY_ = std::min(minY_, s.minY());
      maxX = std::max(maxX, s.maxX());
      maxY = std::max(maxY, s.maxY());
    }
    // About the square root of the edge count per side, so 100 edges give 10 by 10 cells; the cap
    // of 1024 bounds the memory.
    side_ = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(segments.size()))), 1, 1024);
    // The floor prevents a division by zero when all edges lie on one vertical or horizontal line.
    cellW_ = std::max((maxX - minX_) / side_, 1e-30);
    cellH_ = std::max((maxY - minY_) / side_, 1e-30);
    cells_.resize(static_cast<size_t>(side_) * side_);
    for (size_t i = 0; i < segments.size(); ++i) {
      const Segment& s = segments[i];
      // An edge is entered in every cell its bounding box touches, so two edges with touching
      // boxes share at least one cell.
      for (int y = cellY(s.minY()); y <= cellY(s.maxY()); ++y) {
        for (int x = cellX(s.minX()); x <= cellX(s.maxX()); ++x) {
          cells_[static_cast<size_t>(y) * side_ + x].push_back(static_cast<int32_t>(i));
        }
      }
    }
  }
  int cellX(double x) const {
    // The clamp folds the far border into the last cell: with extent 0 to 10 and 5 cells, x = 10
    // gives index 5, which becomes 4.
    return std::clamp(static_cast<int>((x - minX_) / cellW_), 0, side_ - 1);
  }
  int cellY(double y) const {
    return std::clamp(static_cast<int>((y - minY_) / cellH_), 0, side_ - 1);
  }
  int side() const { return side_; }
  const std::vector<int32_t>& cell(int x, int y) const {
    return cells_[static_cast<size_t>(y) * side_ + x];
  }

 private:
  double minX_, minY_, cellW_, cellH_;
  int side_;
  std::vector<std::vector<int32_t>> cells_;
};

}  // namespace

// The caller must keep edgeCount within the model's edges; the indices are not checked.
std::vector<Crossing> FindCrossings(const EdgeModel& model, int32_t edgeCount, size_t limit,
                                    size_t& total) {
  std::vector<Segment> segments;
  segments.reserve(edgeCount);
  for (int32_t i = 0; i < edgeCount; ++i) {
    const Vertex3& a = model.vertices[model.edges[i].start];
    const Vertex3& b = model.vertices[model.edges[i].end];
    segments.push_back({a.x, a.y, b.x, b.y});
  }
  std::vector<Crossing> found;
  total = 0;
  if (segments.size() < 2) return found;
  const EdgeGrid grid(segments);
  for (int y = 0; y < grid.side(); ++y) {
    for (int x = 0; x < grid.side(); ++x) {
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
          // Sharing a cell does not mean the boxes meet, so this cheap test spares Meet the
          // distant pairs.
          if (std::max(s.minX(), t.minX()) > std::min(s.maxX(), t.maxX()) ||
              std::max(s.minY(), t.minY()) > std::min(s.maxY(), t.maxY())) {
            continue;
          }
          Crossing crossing{std::min(cell[i], cell[j]), std::max(cell[i], cell[j]), false, {}};
          if (Meet(s, t, crossing)) {
            ++total;
            found.push_back(crossing);
          }
        }
      }
    }
  }
  // Hits arrive in grid order, so sorting must precede the cut for the limit to keep the lowest
  // edge indices.
  std::sort(found.begin(), found.end(), [](const Crossing& a, const Crossing& b) {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
  });
  if (found.size() > limit) found.resize(limit);
  return found;
}

}  // namespace outline2d::tool
