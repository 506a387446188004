// The edges of a set of rings, numbered ring by ring, and a uniform grid over them for finding
// the edges near a point or another edge.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// A uniform grid over the edges' extent, about one edge per cell. Each edge is listed in every
// cell its bounding box reaches.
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
    side_ = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(segments.size()))), 1, 1024);
    cellW_ = std::max((maxX - minX_) / side_, 1e-30);
    cellH_ = std::max((maxY - minY_) / side_, 1e-30);
    cells_.resize(static_cast<size_t>(side_) * side_);
    for (size_t i = 0; i < segments.size(); ++i) {
      const Segment& s = segments[i];
      for (int y = cellY(s.minY()); y <= cellY(s.maxY()); ++y) {
        for (int x = cellX(s.minX()); x <= cellX(s.maxX()); ++x) {
          cells_[static_cast<size_t>(y) * side_ + x].push_back(static_cast<int32_t>(i));
        }
      }
    }
  }
  int cellX(double x) const {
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
  double minX_ = INFINITY, minY_ = INFINITY, cellW_ = 1, cellH_ = 1;
  int side_ = 1;
  std::vector<std::vector<int32_t>> cells_;
};

}  // namespace outline2d::prepare
