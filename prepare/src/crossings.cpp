#include <algorithm>
#include <cmath>
#include <iterator>

#include "edge_grid.h"
#include "edge_sweep.h"

namespace outline2d::prepare {

namespace {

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

// Whether a point on the line of an edge lies on the edge short of its ends: strictly between
// them by x, or by y for an upright edge.
bool Inside(const Segment& e, double x, double y) {
  return e.ax != e.bx ? e.minX() < x && x < e.maxX() : e.minY() < y && y < e.maxY();
}

// Past this many cells walked per edge, on average, the edges lie too long and too close for a
// grid of one cell per edge (a star of long spikes lists hundreds in a cell), and a sweep tells
// more cheaply which edges cross anything at all.
constexpr size_t kCrowded = 4;

// An edge's box, in floats as its ends are.
struct Box {
  float x0, y0, x1, y1;
};

std::vector<Box> Boxes(const std::vector<Segment>& segments) {
  std::vector<Box> boxes;
  boxes.reserve(segments.size());
  for (const Segment& s : segments) {
    boxes.push_back({static_cast<float>(s.minX()), static_cast<float>(s.minY()),
                     static_cast<float>(s.maxX()), static_cast<float>(s.maxY())});
  }
  return boxes;
}

// Edges whose boxes do not meet cannot cross.
bool Apart(const Box& a, const Box& b) {
  return a.x0 > b.x1 || b.x0 > a.x1 || a.y0 > b.y1 || b.y0 > a.y1;
}

// Tests two edges, `a` below `b`, and hands on their crossing if any; false when told to stop.
bool Test(const std::vector<Segment>& segments, int32_t a, int32_t b,
          const std::function<bool(const Crossing&)>& visit) {
  Crossing crossing{a, b, false, {}};
  return !EdgesMeet(segments[a], segments[b], crossing) || visit(crossing);
}

// Every pair of `edges` that share a cell of a grid over them, each pair once: from the lower
// edge's cells, the higher edges there that it has not been tested with yet. The edges come in
// ascending order, as in every cell, so each is found in its cells just past those before it.
void VisitListed(const std::vector<Segment>& segments, const std::vector<Box>& boxes,
                 const std::vector<int32_t>& edges, const GridFrame& frame,
                 const std::function<bool(const Crossing&)>& visit) {
  const EdgeGrid grid(frame, segments, edges);
  std::vector<uint32_t> passed(frame.cells(), 0);  // how many of each cell's edges came so far
  std::vector<int32_t> met(segments.size(), -1);   // the last edge each was tested with
  for (size_t i = 0; i < edges.size(); ++i) {
    const int32_t e = edges[i];
    const Box box = boxes[e];
    const std::span<const uint32_t> cells = grid.cellsOf(i);
    for (const uint32_t cell : cells) {
      const std::span<const int32_t> listed = grid.cell(cell);
      for (size_t k = ++passed[cell]; k < listed.size(); ++k) {
        const int32_t f = listed[k];
        if (Apart(box, boxes[f])) continue;
        // An edge in one cell meets each other edge there once.
        if (cells.size() > 1) {
          if (met[f] == e) continue;
          met[f] = e;
        }
        if (!Test(segments, e, f, visit)) return;
      }
    }
  }
}

// Every pair of `edges` with one of them among `crossed` that share a cell of a grid over those:
// each edge's walk through it, each pair once (two crossed edges from the lower one's walk).
void VisitCrossed(const std::vector<Segment>& segments, const std::vector<Box>& boxes,
                  const std::vector<int32_t>& edges, const std::vector<int32_t>& crossed,
                  const std::vector<char>& isCrossed,
                  const std::function<bool(const Crossing&)>& visit) {
  const EdgeGrid grid(GridFrame(segments, crossed), segments, crossed);
  std::vector<int32_t> met(segments.size(), -1);
  for (const int32_t e : edges) {
    if (!grid.frame().reaches(segments[e])) continue;
    const bool going = grid.frame().walk(segments[e], [&](size_t cell) {
      for (const int32_t f : grid.cell(cell)) {
        if (f == e || (isCrossed[e] && f < e) || met[f] == e || Apart(boxes[e], boxes[f])) {
          continue;
        }
        met[f] = e;
        if (!Test(segments, std::min(e, f), std::max(e, f), visit)) return false;
      }
      return true;
    });
    if (!going) return;
  }
}

}  // namespace

// The terms are gathered into parts that do not overlap (each sum of two kept as its rounded
// value and the error of that rounding), the largest part last; it outweighs all the others.
int ExactOrientationSign(double ax, double ay, double bx, double by, double cx, double cy) {
  const double terms[] = {bx * cy, -bx * ay, -ax * cy, -by * cx, by * ax, ay * cx};
  double parts[std::size(terms)];
  size_t count = 0;
  for (double q : terms) {
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
      const double sum = q + parts[i];
      const double b = sum - q;
      const double error = (q - (sum - b)) + (parts[i] - b);
      q = sum;
      if (error != 0) parts[kept++] = error;
    }
    parts[kept++] = q;
    count = kept;
  }
  while (count > 0 && parts[count - 1] == 0) --count;
  return count == 0 ? 0 : parts[count - 1] > 0 ? 1 : -1;
}

// A proper crossing (each edge has the other's ends strictly on both sides) or an overlap, by
// exact signs; where, in double.
bool EdgesMeet(const Segment& s, const Segment& t, Crossing& crossing, bool* touch) {
  const int o1 = OrientationSign(s.ax, s.ay, s.bx, s.by, t.ax, t.ay);
  const int o2 = OrientationSign(s.ax, s.ay, s.bx, s.by, t.bx, t.by);
  if (o1 == 0 && o2 == 0) {
    crossing.overlap = true;
    return CollinearOverlap(s, t, crossing.at);
  }
  // With t's ends on one side of s, neither cross nor touch; with one on s, they may touch,
  // unless that is an end of both: edges not in line that share an end meet only there.
  if (o1 * o2 > 0 || (o1 * o2 == 0 && !touch)) return false;
  if ((t.ax == s.ax && t.ay == s.ay) || (t.ax == s.bx && t.ay == s.by) ||
      (t.bx == s.ax && t.by == s.ay) || (t.bx == s.bx && t.by == s.by)) {
    return false;
  }
  const int o3 = OrientationSign(t.ax, t.ay, t.bx, t.by, s.ax, s.ay);
  const int o4 = OrientationSign(t.ax, t.ay, t.bx, t.by, s.bx, s.by);
  if (o1 * o2 < 0 && o3 * o4 < 0) {
    const double d1 = Orientation(t.ax, t.ay, t.bx, t.by, s.ax, s.ay);
    const double d2 = Orientation(t.ax, t.ay, t.bx, t.by, s.bx, s.by);
    // Within the edge even where the rounded areas are too small to tell the signs.
    const double f = std::clamp(d1 != d2 ? d1 / (d1 - d2) : 0.5, 0.0, 1.0);
    crossing.overlap = false;
    crossing.at = {static_cast<float>(s.ax + f * (s.bx - s.ax)),
                   static_cast<float>(s.ay + f * (s.by - s.ay))};
    return true;
  }
  if (touch) {
    *touch = (o1 == 0 && Inside(s, t.ax, t.ay)) || (o2 == 0 && Inside(s, t.bx, t.by)) ||
             (o3 == 0 && Inside(t, s.ax, s.ay)) || (o4 == 0 && Inside(t, s.bx, s.by));
  }
  return false;
}

void VisitCrossings(const std::vector<Segment>& segments,
                    const std::function<bool(const Crossing&)>& visit) {
  std::vector<int32_t> edges;  // those of some length: an edge of none meets nothing
  for (size_t e = 0; e < segments.size(); ++e) {
    if (!segments[e].empty()) edges.push_back(static_cast<int32_t>(e));
  }
  const std::vector<Box> boxes = Boxes(segments);
  const GridFrame frame(segments, edges);
  size_t walked = 0;
  for (const int32_t e : edges) walked += frame.span(segments[e]);
  if (walked <= kCrowded * edges.size()) {
    VisitListed(segments, boxes, edges, frame, visit);
    return;
  }
  // Every crossing has an edge that the sweep drops; those few are then walked through a grid
  // of their own by all the edges.
  std::vector<char> isCrossed(segments.size(), 0);
  std::vector<int32_t> crossed;
  SweepEdges(segments, [&](int32_t a, int32_t b) {
    Crossing crossing;
    if (!EdgesMeet(segments[std::min(a, b)], segments[std::max(a, b)], crossing)) {
      return Neighbours::kApart;
    }
    for (const int32_t e : {a, b}) {
      isCrossed[e] = 1;
      crossed.push_back(e);
    }
    return Neighbours::kDrop;
  });
  if (crossed.empty()) return;
  std::sort(crossed.begin(), crossed.end());
  VisitCrossed(segments, boxes, edges, crossed, isCrossed, visit);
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
    VisitCrossings(segments, [&](const Crossing& crossing) {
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
