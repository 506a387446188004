// The edges of a set of rings, numbered ring by ring, exact orientation tests on them, a uniform
// grid over them for finding the edges near another edge, and the search for edges that cross.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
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
  bool empty() const { return ax == bx && ay == by; }  // from a repeated point: meets nothing
};

// Twice the signed area of the triangle a, b, c: positive when c lies left of a -> b.
inline double Orientation(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// The sign of Orientation, added up exactly from the six products of two coordinates that make it
// up, each exact in double when the coordinates are floats.
int ExactOrientationSign(double ax, double ay, double bx, double by, double cx, double cy);

// The sign of Orientation, exact for coordinates that are floats (as every ring's are): the
// rounded value decides when it is clear of its rounding error, the exact sum otherwise. A sweep
// that orders edges by these signs, and the crossings found among them, then agree on every input.
inline int OrientationSign(double ax, double ay, double bx, double by, double cx, double cy) {
  const double left = (bx - ax) * (cy - ay), right = (by - ay) * (cx - ax);
  const double value = left - right;
  constexpr double kBound = (3 + 16 * 0x1p-53) * 0x1p-53;
  if (std::fabs(value) > kBound * (std::fabs(left) + std::fabs(right))) return value > 0 ? 1 : -1;
  // Both products zero is exact (no difference of two floats rounds to zero); c at the edge's
  // end b, as where edges meet end to end, makes them cancel exactly.
  if (left == 0 || (cx == bx && cy == by)) return 0;
  return ExactOrientationSign(ax, ay, bx, by, cx, cy);
}

// Edge i of a ring runs from its point i to point i + 1, the last back to the first.
inline std::vector<Segment> RingEdges(const std::vector<Ring>& rings) {
  size_t count = 0;
  for (const Ring& ring : rings) count += ring.size();
  std::vector<Segment> segments;
  segments.reserve(count);
  for (size_t r = 0; r < rings.size(); ++r) {
    const Ring& ring = rings[r];
    for (size_t i = 0; i < ring.size(); ++i) {
      const FloatPoint& a = ring[i];
      const FloatPoint& b = i + 1 < ring.size() ? ring[i + 1] : ring.front();
      segments.push_back({a.x, a.y, b.x, b.y, static_cast<int32_t>(r)});
    }
  }
  return segments;
}

// A uniform grid over the extent of some edges, about one cell per edge, its cells as near
// square as the extent allows (a long row of shapes gets a long row of cells), and the walk of
// an edge through the cells it passes.
class GridFrame {
 public:
  GridFrame(const std::vector<Segment>& segments, std::span<const int32_t> edges) {
    for (const int32_t e : edges) {
      const Segment& s = segments[e];
      minX_ = std::min(minX_, s.minX());
      minY_ = std::min(minY_, s.minY());
      maxX_ = std::max(maxX_, s.maxX());
      maxY_ = std::max(maxY_, s.maxY());
    }
    // The largest magnitude of any end lies at a side of the extent.
    const double maxAbs = edges.empty() ? 0.0
                                        : std::max({std::fabs(minX_), std::fabs(minY_),
                                                    std::fabs(maxX_), std::fabs(maxY_)});
    const double cells = std::clamp(static_cast<double>(edges.size()), 1.0, double{1 << 20});
    const double w = std::max(maxX_ - minX_, 1e-30), h = std::max(maxY_ - minY_, 1e-30);
    columns_ = static_cast<int>(std::clamp(std::sqrt(cells * w / h), 1.0, cells));
    rows_ = static_cast<int>(std::clamp(cells / columns_, 1.0, cells));
    cellW_ = std::max(w / columns_, 1e-30);
    cellH_ = std::max(h / rows_, 1e-30);
    perW_ = 1 / cellW_;
    perH_ = 1 / cellH_;
    // Far wider than the rounding of a cell number or of a point along an edge, so that the walk
    // of two edges that share a point both reach the cell the point falls in.
    marginX_ = cellW_ / 16 + std::ldexp(maxAbs, -40);
    marginY_ = cellH_ / 16 + std::ldexp(maxAbs, -40);
  }

  size_t cells() const { return static_cast<size_t>(columns_) * rows_; }

  // Whether the edge's box reaches the extent: an edge that does not meets none of the edges.
  bool reaches(const Segment& s) const {
    return s.maxX() >= minX_ - marginX_ && s.minX() <= maxX_ + marginX_ &&
           s.maxY() >= minY_ - marginY_ && s.minY() <= maxY_ + marginY_;
  }

  // About how many cells the walk of the edge visits: the columns and rows its box spans.
  size_t span(const Segment& s) const {
    return static_cast<size_t>(cellX(s.maxX()) - cellX(s.minX()) + cellY(s.maxY()) -
                               cellY(s.minY()) + 1);
  }

  // Calls `visit` with the number of every cell the edge passes through, or passes within a
  // margin of, until it returns false; each cell once. Column by column, the rows that the part
  // of the edge over the column reaches. Returns false when stopped.
  template <class Visit>
  bool walk(const Segment& s, Visit&& visit) const {
    // An edge within one column or one row passes all of its box.
    const int x0 = cellX(s.minX()), x1 = cellX(s.maxX());
    if (x0 == x1) {
      for (int y = cellY(s.minY()), y1 = cellY(s.maxY()); y <= y1; ++y) {
        if (!visit(static_cast<size_t>(y) * columns_ + x0)) return false;
      }
      return true;
    }
    if (const int y = cellY(s.minY()); y == cellY(s.maxY())) {
      for (int x = x0; x <= x1; ++x) {
        if (!visit(static_cast<size_t>(y) * columns_ + x)) return false;
      }
      return true;
    }
    const double slope = (s.by - s.ay) / (s.bx - s.ax);
    for (int x = x0; x <= x1; ++x) {
      const double from = x == x0 ? s.minX() : std::max(s.minX(), minX_ + x * cellW_ - marginX_);
      const double to =
          x == x1 ? s.maxX() : std::min(s.maxX(), minX_ + (x + 1) * cellW_ + marginX_);
      const double yFrom = s.ay + (from - s.ax) * slope, yTo = s.ay + (to - s.ax) * slope;
      const int y0 = cellY(std::max(std::min(yFrom, yTo) - marginY_, s.minY()));
      const int y1 = cellY(std::min(std::max(yFrom, yTo) + marginY_, s.maxY()));
      for (int y = y0; y <= y1; ++y) {
        if (!visit(static_cast<size_t>(y) * columns_ + x)) return false;
      }
    }
    return true;
  }

 private:
  // Clamped before the conversion: an edge walked through a grid over other edges may reach far
  // past its extent.
  int cellX(double x) const {
    return static_cast<int>(std::clamp((x - minX_) * perW_, 0.0, columns_ - 1.0));
  }
  int cellY(double y) const {
    return static_cast<int>(std::clamp((y - minY_) * perH_, 0.0, rows_ - 1.0));
  }

  double minX_ = INFINITY, minY_ = INFINITY, maxX_ = -INFINITY, maxY_ = -INFINITY;
  double cellW_ = 1, cellH_ = 1, perW_ = 1, perH_ = 1, marginX_ = 0, marginY_ = 0;
  int columns_ = 1, rows_ = 1;
};

// The edges listed in the cells of a frame, each in the cells its walk visits, every cell's in
// ascending order; and the cells of each edge.
class EdgeGrid {
 public:
  // `edges` in ascending order.
  EdgeGrid(const GridFrame& frame, const std::vector<Segment>& segments,
           std::span<const int32_t> edges)
      : frame_(frame), first_(frame.cells() + 1, 0) {
    // Each edge's cells, in the order of the edges, counted for each cell; then the edges, from
    // the last, listed back from the end of each cell's share.
    cellsFrom_.reserve(edges.size() + 1);
    cellsOf_.reserve(2 * edges.size());
    for (const int32_t e : edges) {
      cellsFrom_.push_back(cellsOf_.size());
      frame_.walk(segments[e], [this](size_t cell) {
        cellsOf_.push_back(static_cast<uint32_t>(cell));
        ++first_[cell];
        return true;
      });
    }
    cellsFrom_.push_back(cellsOf_.size());
    for (size_t c = 1; c < first_.size(); ++c) first_[c] += first_[c - 1];
    listed_.resize(first_.back());
    for (size_t i = edges.size(); i-- > 0;) {
      for (const uint32_t cell : cellsOf(i)) listed_[--first_[cell]] = edges[i];
    }
  }
  const GridFrame& frame() const { return frame_; }
  // The edges listed in a cell.
  std::span<const int32_t> cell(size_t index) const {
    return {listed_.data() + first_[index], listed_.data() + first_[index + 1]};
  }
  // The cells of the i-th edge listed.
  std::span<const uint32_t> cellsOf(size_t i) const {
    return {cellsOf_.data() + cellsFrom_[i], cellsOf_.data() + cellsFrom_[i + 1]};
  }

 private:
  GridFrame frame_;
  std::vector<size_t> first_;  // where each cell's edges begin in `listed_`
  std::vector<int32_t> listed_;
  std::vector<size_t> cellsFrom_;  // where each edge's cells begin in `cellsOf_`
  std::vector<uint32_t> cellsOf_;
};

// Whether two edges cross (each has the other's ends strictly on both sides) or overlap (are
// collinear and share more than a point), and where, for `crossing` with `s` the lower edge.
// Edges that only touch are not: rings may meet at a vertex. With `touch`, tells too whether an
// end of either lies on the other short of its ends, when they neither cross nor overlap.
bool EdgesMeet(const Segment& s, const Segment& t, Crossing& crossing, bool* touch = nullptr);

// Calls `visit` with every crossing or overlap among `segments`, until it returns false. The
// crossings come in no particular order, each with its `first` below its `second`.
void VisitCrossings(const std::vector<Segment>& segments,
                    const std::function<bool(const Crossing&)>& visit);

}  // namespace outline2d::prepare
