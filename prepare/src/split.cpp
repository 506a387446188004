#include "outline2d/split.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <polyclipping/clipper.hpp>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "edge_grid.h"
#include "grid.h"
#include "pinches.h"

namespace outline2d::prepare {

namespace {

namespace cl = ClipperLib;

constexpr int32_t kLeastCapacity = 64;

// The ring without repeated consecutive points (the last against the first too); empty when
// what is left has fewer than 3 points or no area.
Ring Cleaned(const Ring& ring) {
  Ring out;
  out.reserve(ring.size());
  for (const FloatPoint& p : ring) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      throw std::invalid_argument("SplitIntoCalls: a region has a non-finite coordinate");
    }
    if (out.empty() || p.x != out.back().x || p.y != out.back().y) out.push_back(p);
  }
  while (out.size() > 1 && out.back().x == out.front().x && out.back().y == out.front().y) {
    out.pop_back();
  }
  if (out.size() < 3 || RingArea(out) == 0) out.clear();
  return out;
}

size_t PointsOf(const std::vector<Ring>& rings) {
  size_t points = 0;
  for (const Ring& ring : rings) points += ring.size();
  return points;
}

size_t PointsOf(const cl::Paths& paths) {
  size_t points = 0;
  for (const cl::Path& path : paths) points += path.size();
  return points;
}

struct Box {
  float x0, y0, x1, y1;
};

Box BoxOf(const Ring& ring) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  Box box{kInf, kInf, -kInf, -kInf};
  for (const FloatPoint& p : ring) {
    box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x),
           std::max(box.y1, p.y)};
  }
  return box;
}

// Boxes that share a point, even only a corner, meet.
bool Apart(const Box& a, const Box& b) {
  return a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0;
}

Box Joined(const Box& a, const Box& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Box BoxOf(const std::vector<Ring>& rings) {
  Box box = BoxOf(Ring{});
  for (const Ring& ring : rings) box = Joined(box, BoxOf(ring));
  return box;
}

// Gathers regions into calls in order: a region joins the open call while the points fit and
// its box is apart from the box of every region already there, else it opens the next call.
class Packer {
 public:
  Packer(size_t maxPoints, std::vector<Batch>& batches)
      : maxPoints_(maxPoints), batches_(batches) {}

  // `rings`: cleaned, not empty, within the capacity together; `asGiven` when they are rings of
  // the region as it came (no part, no piece).
  void Add(std::vector<Ring> rings, int32_t feature, bool asGiven) {
    const Box box = BoxOf(rings);
    const size_t points = PointsOf(rings);
    if (boxes_.empty() || points_ + points > maxPoints_ || !ApartFromAll(box)) {
      batches_.emplace_back();
      boxes_.clear();
      points_ = 0;
      all_ = box;
    }
    Batch& batch = batches_.back();
    batch.reshaped = batch.reshaped || !asGiven;
    batch.features.insert(batch.features.end(), rings.size(), feature);
    for (Ring& ring : rings) batch.rings.push_back(std::move(ring));
    boxes_.push_back(box);
    all_ = Joined(all_, box);
    points_ += points;
  }

 private:
  bool ApartFromAll(const Box& box) const {
    if (Apart(box, all_)) return true;  // the common case, without looking at each region
    return std::all_of(boxes_.begin(), boxes_.end(),
                       [&box](const Box& other) { return Apart(box, other); });
  }

  size_t maxPoints_;
  std::vector<Batch>& batches_;
  std::vector<Box> boxes_;  // of the regions in the open call
  Box all_{};               // around all of them
  size_t points_ = 0;
};

// Which coordinate a cut runs across: cuts along x are vertical lines.
using Coordinate = cl::cInt cl::IntPoint::*;

Coordinate Other(Coordinate along) {
  return along == &cl::IntPoint::X ? &cl::IntPoint::Y : &cl::IntPoint::X;
}

// round(numerator / denominator) for a positive denominator, halves rounded upwards.
cl::cInt RoundedQuotient(cl::cInt numerator, cl::cInt denominator) {
  const cl::cInt twice = 2 * numerator + denominator;
  const cl::cInt quotient = twice / (2 * denominator);
  return quotient - (twice % (2 * denominator) < 0 ? 1 : 0);
}

// Where the edge from p to q crosses the line `along == at`, which lies strictly between
// their ends, rounded to the grid. Computed from the lower end, so the edge gives the same
// point whichever way it runs.
cl::IntPoint Crossing(cl::IntPoint p, cl::IntPoint q, cl::cInt at, Coordinate along) {
  if (p.*along > q.*along) std::swap(p, q);
  const Coordinate across = Other(along);
  // Within 2^25 of one another on the grid: the product stays far below 2^63.
  const cl::cInt offset =
      RoundedQuotient((q.*across - p.*across) * (at - p.*along), q.*along - p.*along);
  cl::IntPoint crossing;
  crossing.*along = at;
  crossing.*across = p.*across + offset;
  return crossing;
}

// The part of the plane a set of paths stands for: cutting leaves stretches of rings outside
// it, which only the last step, the polygon library's intersection with it, removes.
struct Window {
  cl::IntPoint low, high;
};

bool Within(const cl::IntPoint& p, const Window& window) {
  return window.low.X <= p.X && p.X <= window.high.X && window.low.Y <= p.Y && p.Y <= window.high.Y;
}

// The points that will be left once the window has been applied.
size_t PointsWithin(const cl::Paths& paths, const Window& window) {
  size_t points = 0;
  for (const cl::Path& path : paths) {
    points += static_cast<size_t>(std::count_if(
        path.begin(), path.end(), [&](const cl::IntPoint& p) { return Within(p, window); }));
  }
  return points;
}

// The positions of lines that cut the paths into `strips` strips of about as many points each:
// the quantiles of the coordinate of the points within the window, without repeats and
// strictly inside their range (a line on an end would cut nothing off). Should every quantile
// fall on an end, the first coordinate inside instead. Empty when there is none.
std::vector<cl::cInt> CutLines(const cl::Paths& paths, const Window& window, Coordinate along,
                               size_t strips) {
  std::vector<cl::cInt> values;
  values.reserve(PointsOf(paths));
  for (const cl::Path& path : paths) {
    for (const cl::IntPoint& p : path) {
      if (Within(p, window)) values.push_back(p.*along);
    }
  }
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  if (n == 0) return {};
  const cl::cInt low = values.front(), high = values.back();
  std::vector<cl::cInt> lines;
  for (size_t j = 1; j < strips; ++j) {
    const cl::cInt value = values[j * n / strips];
    if (value > low && value < high && (lines.empty() || value > lines.back())) {
      lines.push_back(value);
    }
  }
  if (lines.empty()) {
    const auto inside = std::upper_bound(values.begin(), values.end(), low);
    if (inside != values.end() && *inside < high) lines.push_back(*inside);
  }
  return lines;
}

// The paths for each strip between consecutive `lines` (the first and last strips open
// outwards). Every edge is broken where it crosses a line, and a step to either side of one;
// a strip then keeps the points within a step of it, in order. A stretch of a ring beyond
// that leaves and comes back over the same line, so dropping it joins two points of that line:
// the kept ring runs along it there, outside the strip, which changes no point inside it. The
// even-odd fill of each strip's rings is then the fill of `paths` within the strip, and the
// only points they have on the strip's edges are those where edges cross the lines, computed
// once for both strips beside a line: the strips meet exactly. (Joining the stretches on the
// lines themselves would leave edges along the strip's edges that overlap one another, which
// the polygon library does not always resolve.)
std::vector<cl::Paths> Strips(const cl::Paths& paths, const std::vector<cl::cInt>& lines,
                              Coordinate along) {
  std::vector<cl::cInt> breaks;
  for (const cl::cInt line : lines) breaks.insert(breaks.end(), {line - 1, line, line + 1});
  breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());  // already in order
  std::vector<cl::Paths> strips(lines.size() + 1);
  std::vector<size_t> ringOf(strips.size(), std::numeric_limits<size_t>::max());
  // Strip s keeps the points from lines[s - 1] - 1 to lines[s] + 1; of the points where
  // edges cross the breaks, only those on its edges and a step beyond them.
  const auto bounds = [&](size_t s, cl::cInt at) {
    return (s > 0 && (at == lines[s - 1] || at == lines[s - 1] - 1)) ||
           (s < lines.size() && (at == lines[s] || at == lines[s] + 1));
  };
  for (size_t r = 0; r < paths.size(); ++r) {
    const auto place = [&](const cl::IntPoint& p, bool crossing) {
      const cl::cInt at = p.*along;
      const auto first = std::lower_bound(lines.begin(), lines.end(), at - 1);
      const auto last = std::upper_bound(lines.begin(), lines.end(), at + 1);
      for (auto s = static_cast<size_t>(first - lines.begin());
           s <= static_cast<size_t>(last - lines.begin()); ++s) {
        if (crossing && !bounds(s, at)) continue;
        if (ringOf[s] != r) {
          strips[s].emplace_back();
          ringOf[s] = r;
        }
        strips[s].back().push_back(p);
      }
    };
    const cl::Path& ring = paths[r];
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
      const cl::IntPoint& p = ring[i];
      const cl::IntPoint& q = ring[(i + 1) % n];
      place(p, false);
      // The breaks strictly between p and q, in the order the edge meets them.
      const auto low = std::upper_bound(breaks.begin(), breaks.end(), std::min(p.*along, q.*along));
      const auto high =
          std::lower_bound(breaks.begin(), breaks.end(), std::max(p.*along, q.*along));
      if (p.*along < q.*along) {
        for (auto line = low; line < high; ++line) place(Crossing(p, q, *line, along), true);
      } else {
        for (auto line = high; line > low; --line) place(Crossing(p, q, *(line - 1), along), true);
      }
    }
  }
  return strips;
}

// The ring as loops that each pass a point once: wherever the ring comes back to a point it
// passed, the stretch walked since is a loop of its own. The loops have the ring's edges, so
// their even-odd fill is the ring's.
void AppendLoops(const cl::Path& ring, cl::Paths& loops) {
  SplitAtPinches(ring, loops, [](const cl::IntPoint& p) {  // within 2^31 of the origin on the grid
    return static_cast<uint64_t>(p.X) << 32 ^ static_cast<uint32_t>(p.Y);
  });
}

// Cuts a region too large for one call into pieces that fit, on one fixed-point grid, and
// hands each piece to the packer.
class Cutter {
 public:
  Cutter(double scale, int32_t feature, size_t maxPoints, Packer& packer)
      : scale_(scale), feature_(feature), maxPoints_(maxPoints), packer_(packer) {}

  // The even-odd fill of `paths` within `window`. Only sets of paths that could fit go to the
  // polygon library (which takes time far beyond proportion on long rings); larger ones are
  // cut first. What the library returns goes on as one call: its rings meet at most at
  // points, never along an edge. Should it need more points than it was given (where
  // rounding made edges cross), it is cut again.
  void Split(const cl::Paths& paths, const Window& window, Coordinate along) {
    if (PointsWithin(paths, window) > maxPoints_ && Cut(paths, window, along)) return;
    const cl::Paths rings = Resolved(paths, window);
    if (PointsOf(rings) > maxPoints_ && Cut(rings, window, along)) return;
    Emit(rings);
  }

 private:
  // Cuts into strips across `along`, or else across the other axis, and splits each strip;
  // false when no line cuts the points within the window either way. The window then holds
  // at most four distinct points (the rings repeat one another), and the library's result
  // of them fits any call. The lines lie strictly inside the window, so each round narrows
  // the windows and the cutting ends.
  bool Cut(const cl::Paths& paths, const Window& window, Coordinate along) {
    // Strips of about half a call each, leaving room for the points the lines add.
    const size_t perStrip = maxPoints_ / 2;
    const size_t strips = (PointsWithin(paths, window) + perStrip - 1) / perStrip;
    for (Coordinate axis : {along, Other(along)}) {
      const std::vector<cl::cInt> lines = CutLines(paths, window, axis, strips);
      if (lines.empty()) continue;
      std::vector<cl::Paths> parts = Strips(paths, lines, axis);
      for (size_t s = 0; s < parts.size(); ++s) {
        Window part = window;
        if (s > 0) part.low.*axis = lines[s - 1];
        if (s < lines.size()) part.high.*axis = lines[s];
        Split(parts[s], part, Other(axis));
      }
      return true;
    }
    return false;
  }

  // The even-odd fill of `paths` within `window` as rings that each pass a point once.
  static cl::Paths Resolved(const cl::Paths& paths, const Window& window) {
    const cl::IntPoint& low = window.low;
    const cl::IntPoint& high = window.high;
    cl::Clipper clipper;
    clipper.AddPaths(paths, cl::ptSubject, true);
    clipper.AddPath({low, {high.X, low.Y}, high, {low.X, high.Y}}, cl::ptClip, true);
    cl::Paths rings;
    clipper.Execute(cl::ctIntersection, rings, cl::pftEvenOdd, cl::pftEvenOdd);
    // The library's rings may pass a point twice (where the area pinches); they go on as their
    // loops, which touch at that point but not themselves. (The library's own option for that
    // takes time growing with the square of a ring's length.)
    cl::Paths loops;
    for (const cl::Path& ring : rings) AppendLoops(ring, loops);
    return loops;
  }

  void Emit(const cl::Paths& paths) {
    std::vector<Ring> rings;
    for (const cl::Path& path : paths) {
      Ring ring = Cleaned(FromGrid(path, scale_));
      if (!ring.empty()) rings.push_back(std::move(ring));
    }
    if (!rings.empty()) packer_.Add(std::move(rings), feature_, false);
  }

  double scale_;
  int32_t feature_;
  size_t maxPoints_;
  Packer& packer_;
};

// Parting a long ring along its own diagonals. A straight cut through a shape of many thin
// spikes (a star, a comb) crosses a spike at every step, so strips multiply its points; a
// diagonal between two of its vertices that runs inside it and touches nothing else parts it
// into two rings of its own points, the diagonal their one shared edge, and adds no point.

// The sign of the turn a -> b -> c, exactly: 1 left, -1 right, 0 straight (a caller treats
// that as a touch).
int Turn(const FloatPoint& a, const FloatPoint& b, const FloatPoint& c) {
  return OrientationSign(a.x, a.y, b.x, b.y, c.x, c.y);
}

// Whether the diagonal from vertex i to vertex j of `ring` (turning `side`: 1 counter-clockwise,
// -1 clockwise) leaves both ends into the ring's inside and meets no other edge, not even at a
// point.
bool IsDiagonal(const Ring& ring, int side, size_t i, size_t j) {
  const size_t n = ring.size();
  const auto inside = [&](size_t at, size_t to) {
    const FloatPoint& a = ring[(at + n - 1) % n];
    const FloatPoint& p = ring[at];
    const FloatPoint& b = ring[(at + 1) % n];
    const FloatPoint& q = ring[to];
    const int corner = side * Turn(a, p, b);
    const int fromNext = side * Turn(p, b, q);
    const int fromPrevious = side * Turn(p, a, q);
    if (fromNext == 0 || fromPrevious == 0) return false;
    if (corner > 0) return fromNext > 0 && fromPrevious < 0;  // within the convex corner
    if (corner < 0) return fromPrevious < 0 || fromNext > 0;  // outside the reflex corner's gap
    return false;
  };
  if (!inside(i, j) || !inside(j, i)) return false;
  const FloatPoint& p = ring[i];
  const FloatPoint& q = ring[j];
  for (size_t k = 0; k < n; ++k) {
    const size_t l = (k + 1) % n;
    if (k == i || l == i || k == j || l == j) continue;  // those meet it at its ends only
    const FloatPoint& a = ring[k];
    const FloatPoint& b = ring[l];
    const int ta = Turn(p, q, a), tb = Turn(p, q, b);
    if (ta != 0 && ta == tb) continue;
    const int tp = Turn(a, b, p), tq = Turn(a, b, q);
    if (tp != 0 && tp == tq) continue;
    return false;
  }
  return true;
}

// Pairs of vertices to try as diagonals of a ring of `n` points: each start with ends about half
// way round. Starts and ends are taken among `preferred` (increasing indices) and then among all
// vertices, starts spread along the ring, each end with its neighbours in the same list (a shape
// whose vertices alternate between kinds, as a star's tips and notches do, then gets every
// pairing of them).
std::vector<std::pair<size_t, size_t>> DiagonalCandidates(size_t n,
                                                          const std::vector<size_t>& preferred) {
  constexpr size_t kStarts = 8;
  constexpr ptrdiff_t kNear[] = {0, 1, -1, 2, -2, 3};
  std::vector<std::pair<size_t, size_t>> candidates;
  const auto from = [&](size_t count, const auto& vertex) {
    if (count < 2) return;
    for (size_t s = 0; s < 2 * kStarts; ++s) {
      const size_t start = ((s / 2) * count / kStarts + s % 2) % count;
      const size_t i = vertex(start);
      // The first of the list at or after the point half way round from i.
      const size_t half = (i + n / 2) % n;
      size_t middle = 0, above = count;
      while (middle < above) {
        const size_t probe = middle + (above - middle) / 2;
        if (vertex(probe) < half) {
          middle = probe + 1;
        } else {
          above = probe;
        }
      }
      for (const ptrdiff_t near : kNear) {
        const size_t at =
            (middle + static_cast<size_t>(near + static_cast<ptrdiff_t>(count))) % count;
        candidates.emplace_back(i, vertex(at));
      }
    }
  };
  from(preferred.size(), [&](size_t k) { return preferred[k]; });
  from(n, [](size_t k) { return k; });
  return candidates;
}

// Parts `ring` along diagonals until every part has at most `maxPoints` points. Each diagonal
// leaves at least a quarter of its ring's points on either side, so the parting takes about
// n log n steps; it is looked for between the ring's reflex vertices first (where a diagonal
// between the notches of a spiky shape runs), then between any. False, with `parts` unfinished,
// at the first part too large for which none of the tried diagonals works.
bool PartAlongDiagonals(const Ring& ring, size_t maxPoints, std::vector<Ring>& parts) {
  std::vector<Ring> work{ring};
  while (!work.empty()) {
    Ring current = std::move(work.back());
    work.pop_back();
    const size_t n = current.size();
    if (n <= maxPoints) {
      parts.push_back(std::move(current));
      continue;
    }
    const int side = RingArea(current) > 0 ? 1 : -1;
    // Reflex vertices that turn visibly: points along a straight edge, stepping off it by a
    // rounding, would crowd out the notches.
    std::vector<size_t> reflex;
    for (size_t k = 0; k < n; ++k) {
      const FloatPoint& a = current[(k + n - 1) % n];
      const FloatPoint& p = current[k];
      const FloatPoint& b = current[(k + 1) % n];
      if (side * Turn(a, p, b) >= 0) continue;
      const double ux = static_cast<double>(p.x) - a.x, uy = static_cast<double>(p.y) - a.y;
      const double vx = static_cast<double>(b.x) - p.x, vy = static_cast<double>(b.y) - p.y;
      constexpr double kLeastSine = 1e-3;  // about 0.06 degrees
      if (std::fabs(ux * vy - uy * vx) > kLeastSine * std::hypot(ux, uy) * std::hypot(vx, vy)) {
        reflex.push_back(k);
      }
    }
    bool parted = false;
    for (const auto& [a, b] : DiagonalCandidates(n, reflex)) {
      const size_t low = std::min(a, b), high = std::max(a, b);
      if (high - low < n / 4 || n - (high - low) < n / 4) continue;  // too uneven
      if (!IsDiagonal(current, side, low, high)) continue;
      Ring inner(current.begin() + static_cast<ptrdiff_t>(low),
                 current.begin() + static_cast<ptrdiff_t>(high) + 1);
      Ring outer(current.begin() + static_cast<ptrdiff_t>(high), current.end());
      outer.insert(outer.end(), current.begin(), current.begin() + static_cast<ptrdiff_t>(low) + 1);
      work.push_back(std::move(inner));
      work.push_back(std::move(outer));
      parted = true;
      break;
    }
    if (!parted) return false;
  }
  return true;
}

// The rings in groups whose boxes are apart from one another's (their fills are then apart
// too, and each group can be passed on or cut on its own), each in the rings' order, the
// groups in the order of their first rings. The rings are sorted along one axis and parted
// where a gap opens, then each part along the other, until neither parts any further. Only
// gaps that cross a whole group part it, so boxes that chain around a gap stay together.
std::vector<std::vector<size_t>> Groups(const std::vector<Ring>& rings) {
  std::vector<Box> boxes;
  boxes.reserve(rings.size());
  for (const Ring& ring : rings) boxes.push_back(BoxOf(ring));
  struct Work {
    std::vector<size_t> rings;
    bool alongX;
    bool otherTried;  // the other axis found no gap since the last parting
  };
  std::vector<std::vector<size_t>> groups;
  std::vector<Work> work;
  work.push_back({{}, true, false});
  for (size_t i = 0; i < rings.size(); ++i) work.back().rings.push_back(i);
  while (!work.empty()) {
    Work group = std::move(work.back());
    work.pop_back();
    const auto low = [&](size_t r) { return group.alongX ? boxes[r].x0 : boxes[r].y0; };
    const auto high = [&](size_t r) { return group.alongX ? boxes[r].x1 : boxes[r].y1; };
    std::vector<size_t> order = group.rings;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return low(a) < low(b); });
    std::vector<std::vector<size_t>> parts{{}};
    float reach = -std::numeric_limits<float>::infinity();
    for (const size_t r : order) {
      if (!parts.back().empty() && low(r) > reach) parts.emplace_back();
      parts.back().push_back(r);
      reach = std::max(reach, high(r));
    }
    if (parts.size() > 1) {
      for (std::vector<size_t>& part : parts) {
        std::sort(part.begin(), part.end());
        work.push_back({std::move(part), !group.alongX, false});
      }
    } else if (!group.otherTried) {
      work.push_back({std::move(group.rings), !group.alongX, true});
    } else {
      groups.push_back(std::move(group.rings));
    }
  }
  std::sort(groups.begin(), groups.end());
  return groups;
}

// Cuts rings too many for one call into strips on the grid of `scale`.
void CutIntoStrips(const std::vector<Ring>& rings, double scale, int32_t feature, size_t maxPoints,
                   Packer& packer) {
  cl::Paths paths;
  paths.reserve(rings.size());
  constexpr cl::cInt kFar = std::numeric_limits<cl::cInt>::max();
  Window window{{kFar, kFar}, {-kFar, -kFar}};  // the points' box, and a step around it
  for (const Ring& ring : rings) {
    cl::Path& path = paths.emplace_back();
    path.reserve(ring.size());
    for (const FloatPoint& p : ring) {
      const cl::IntPoint q = ToGrid(Point{p.x, p.y}, scale);
      path.push_back(q);
      window = {{std::min(window.low.X, q.X - 1), std::min(window.low.Y, q.Y - 1)},
                {std::max(window.high.X, q.X + 1), std::max(window.high.Y, q.Y + 1)}};
    }
  }
  Cutter(scale, feature, maxPoints, packer).Split(paths, window, &cl::IntPoint::X);
}

void CutRegion(const std::vector<Ring>& rings, int32_t feature, size_t maxPoints, Packer& packer) {
  double maxAbs = 0;
  for (const Ring& ring : rings) {
    for (const FloatPoint& p : ring) {
      maxAbs = std::max(
          {maxAbs, std::fabs(static_cast<double>(p.x)), std::fabs(static_cast<double>(p.y))});
    }
  }
  // Every grid point is then exactly a float: the pieces are exact where they meet.
  const double scale = GridScale(maxAbs, 24);
  for (const std::vector<size_t>& group : Groups(rings)) {
    std::vector<Ring> part;
    for (const size_t r : group) part.push_back(rings[r]);
    if (PointsOf(part) <= maxPoints) {
      packer.Add(std::move(part), feature, true);
    } else if (part.size() > 1) {
      CutIntoStrips(part, scale, feature, maxPoints, packer);
    } else {
      // A ring with no holes: along its diagonals if every part can be made to fit so. Else
      // the whole ring is cut into strips: the strips move the points where their lines cross
      // a diagonal to the grid, off the edge a neighbouring part would keep.
      std::vector<Ring> parts;
      if (PartAlongDiagonals(part.front(), maxPoints, parts)) {
        for (Ring& piece : parts) packer.Add({std::move(piece)}, feature, false);
      } else {
        CutIntoStrips(part, scale, feature, maxPoints, packer);
      }
    }
  }
}

}  // namespace

std::vector<Batch> SplitIntoCalls(const std::vector<Region>& regions,
                                  const CallCapacity& capacity) {
  if (capacity.maxPoints < kLeastCapacity) {
    throw std::invalid_argument("SplitIntoCalls: a call must take at least 64 points");
  }
  const auto maxPoints = static_cast<size_t>(capacity.maxPoints);
  std::vector<Batch> batches;
  Packer packer(maxPoints, batches);
  for (const Region& region : regions) {
    std::vector<Ring> rings;
    for (const Ring& ring : region.rings) {
      Ring cleaned = Cleaned(ring);
      if (!cleaned.empty()) rings.push_back(std::move(cleaned));
    }
    if (rings.empty()) continue;
    if (PointsOf(rings) <= maxPoints) {
      packer.Add(std::move(rings), region.feature, true);
    } else {
      CutRegion(rings, region.feature, maxPoints, packer);
    }
  }
  return batches;
}

}  // namespace outline2d::prepare
