// The edges of a set of rings, numbered ring by ring, a uniform grid over them for finding the
// edges near a point or another edge, and the search for edges that cross.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "outline2d/prepare.h"

namespace outline2d::prepare {

struct Segment {
  double ax, ay, bx, by;
  int32_t ring;  // which ring the edge belongs to
  double minX() const { return std::min(ax, bx); }
  double maxX() const { return std::max(ax, bx); }
  double minY() const { return std::min(ay, by); }
  double maxY() const { return std::max(ay, by); }
};

// Twice the signed area of the triangle a, b, c: positive when c lies left of a -> b.
inline double Orientation(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Edge i of a ring runs from its point i to point i + 1, the last back to the first.
inline std::vector<Segment> RingEdges(const std::vector<Ring>& rings) {
  std::vector<Segment> segments;
  for (size_t r = 0; r < rings.size(); ++r) {
    const Ring& ring = rings[r];
    for (size_t i = 0; i < ring.size(); ++i) {
      const FloatPoint& a = ring[i];
      const FloatPoint& b = ring[(i + 1) % ring.size()];
      segments.push_back({a.x, a.y, b.x, b.y, static_cast<int32_t>(r)});
    }
  }
  return segments;
}

// A uniform grid over the edges' extent, about one edge per cell, its cells as near square as
// the extent allows (a long row of shapes gets a long row of cells). Each edge is listed in
// every cell its bounding box reaches.
class EdgeGrid {
 public:
  explicit EdgeGrid(const std::vector<Segment>& segments) {
    double maxX = -INFINITY, maxY = -INFINITY;
    for (const Segment& s : segments) {
      minX_ = std::min(minX_, s.minX());
      minY_ = std::min(minY_, s.minY());
      maxX = std::max(maxX, s.maxX());
      maxY = std::max(maxY, s.maxY());
    }
    const double cells = std::clamp(static_cast<double>(segments.size()), 1.0, double{1 << 20});
    const double w = std::max(maxX - minX_, 1e-30), h = std::max(maxY - minY_, 1e-30);
    columns_ = static_cast<int>(std::clamp(std::sqrt(cells * w / h), 1.0, cells));
    rows_ = static_cast<int>(std::clamp(cells / columns_, 1.0, cells));
    cellW_ = std::max(w / columns_, 1e-30);
    cellH_ = std::max(h / rows_, 1e-30);
    cells_.resize(static_cast<size_t>(columns_) * rows_);
    for (size_t i = 0; i < segments.size(); ++i) {
      const Segment& s = segments[i];
      for (int y = cellY(s.minY()); y <= cellY(s.maxY()); ++y) {
        for (int x = cellX(s.minX()); x <= cellX(s.maxX()); ++x) {
          cells_[static_cast<size_t>(y) * columns_ + x].push_back(static_cast<int32_t>(i));
        }
      }
    }
  }
  int cellX(double x) const {
    return std::clamp(static_cast<int>((x - minX_) / cellW_), 0, columns_ - 1);
  }
  int cellY(double y) const {
    return std::clamp(static_cast<int>((y - minY_) / cellH_), 0, rows_ - 1);
  }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  const std::vector<int32_t>& cell(int x, int y) const {
    return cells_[static_cast<size_t>(y) * columns_ + x];
  }

 private:
  double minX_ = INFINITY, minY_ = INFINITY, cellW_ = 1, cellH_ = 1;
  int columns_ = 1, rows_ = 1;
  std::vector<std::vector<int32_t>> cells_;
};

// Calls `visit` with every crossing or overlap among `segments`, until it returns false. The
// crossings come in no particular order, each with its `first` below its `second`.
void VisitCrossings(const std::vector<Segment>& segments, const EdgeGrid& grid,
                    const std::function<bool(const Crossing&)>& visit);

}  // namespace outline2d::prepare
