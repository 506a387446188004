// The stroke is the union of simple pieces, exactly as SVG describes it: a rectangle along
// every segment, a join on the outer side of every turn, a cap at each end of an open subpath.
// (The polygon library's own offsetter squares off corners where SVG bevels them, so it is not
// used.)
#include "stroke.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "grid.h"

namespace outline2d::prepare {

namespace {

namespace cl = ClipperLib;

constexpr double kPi = std::numbers::pi;
// No arc is cut into more pieces than this, however fine the tolerance.
constexpr int kMaxArcPieces = 4096;

Point Plus(Point p, Point v, double s = 1) {
  return {p.x + s * v.x, p.y + s * v.y};
}

double Cross(Point u, Point v) {
  return u.x * v.y - u.y * v.x;
}

// The unit direction of p -> q (distinct points).
Point Direction(Point p, Point q) {
  const double dx = q.x - p.x, dy = q.y - p.y, length = std::hypot(dx, dy);
  return {dx / length, dy / length};
}

// Collects the pieces of one stroke on the local grid, each counter-clockwise, so that their
// nonzero union is what the stroke paints.
class Pieces {
 public:
  Pieces(const Stroke& stroke, double tolerance, double scale)
      : stroke_(stroke), half_(stroke.width / 2), scale_(scale) {
    // The largest angle whose chord stays within the tolerance of a circle of the half width.
    arcStep_ = half_ > tolerance ? 2 * std::acos(1 - tolerance / half_) : kPi;
  }

  // Every corner of a piece is computed through one of these, so that pieces that meet share
  // their corners bit for bit and leave no slivers between them.
  Point normal(Point p, Point q) const {
    const Point u = Direction(p, q);
    return {-u.y * half_, u.x * half_};
  }

  void segment(Point p, Point q) {
    const Point n = normal(p, q);
    add({Plus(p, n), Plus(q, n), Plus(q, n, -1), Plus(p, n, -1)});
  }

  // The join at v between a -> v and v -> b, on the outer side of the turn.
  void join(Point a, Point v, Point b) {
    const Point u1 = Direction(a, v), u2 = Direction(v, b);
    const double cross = Cross(u1, u2), dot = u1.x * u2.x + u1.y * u2.y;
    if (cross == 0 && dot > 0) return;  // straight on
    // The outer side is right of a left turn and left of a right turn; a reversal has two
    // outer sides that give the same piece, so either does.
    const double side = cross > 0 ? -1 : 1;
    const Point n1 = normal(a, v), n2 = normal(v, b);
    const Point p1 = Plus(v, n1, side), p2 = Plus(v, n2, side);
    switch (stroke_.join) {
      case LineJoin::kRound: {
        const double sweep = cross == 0 ? -side * kPi : std::atan2(cross, dot);
        std::vector<Point> pie{v};
        arc(pie, v, p1, p2, sweep);
        add(pie);
        return;
      }
      case LineJoin::kMiter: {
        // The miter is 1 / cos(turn / 2) times the width: 1 / sin of half the angle between
        // the segments.
        const double cosHalf = std::sqrt(std::max(0.0, (1 + dot) / 2));
        if (cosHalf > 0 && 1 / cosHalf <= stroke_.miterLimit) {
          const double reach = side / (1 + dot);
          add({v, p1, Plus(v, {n1.x + n2.x, n1.y + n2.y}, reach), p2});
          return;
        }
        break;
      }
      case LineJoin::kBevel:
        break;
    }
    add({v, p1, p2});
  }

  // The cap at the end `end` of a segment whose normal is `n`, reaching out along `out`.
  void cap(Point end, Point out, Point n) {
    switch (stroke_.cap) {
      case LineCap::kButt:
        return;
      case LineCap::kSquare: {
        const Point ahead{out.x * half_, out.y * half_};
        add({Plus(end, n), Plus(Plus(end, n), ahead), Plus(Plus(end, n, -1), ahead),
             Plus(end, n, -1)});
        return;
      }
      case LineCap::kRound: {
        std::vector<Point> half;
        arc(half, end, Plus(end, n), Plus(end, n, -1), Cross(out, n) > 0 ? -kPi : kPi);
        add(half);
        return;
      }
    }
  }

  // A subpath of zero length at p.
  void dot(Point p) {
    if (stroke_.cap == LineCap::kSquare) {
      add({{p.x - half_, p.y - half_},
           {p.x + half_, p.y - half_},
           {p.x + half_, p.y + half_},
           {p.x - half_, p.y + half_}});
    } else if (stroke_.cap == LineCap::kRound) {
      std::vector<Point> disc;
      const Point start{p.x + half_, p.y};
      arc(disc, p, start, start, 2 * kPi);
      disc.pop_back();
      add(disc);
    }
  }

  cl::Paths take() { return std::move(paths_); }

 private:
  // Appends the arc around `centre` from `from` through `sweep` radians to `to`, its ends
  // exactly the given points.
  void arc(std::vector<Point>& out, Point centre, Point from, Point to, double sweep) const {
    const double pieces =
        std::max(std::ceil(std::fabs(sweep) / (kPi / 2)), std::ceil(std::fabs(sweep) / arcStep_));
    const int count = static_cast<int>(std::clamp(pieces, 1.0, double{kMaxArcPieces}));
    const double start = std::atan2(from.y - centre.y, from.x - centre.x);
    out.push_back(from);
    for (int i = 1; i < count; ++i) {
      const double angle = start + sweep * i / count;
      out.push_back({centre.x + half_ * std::cos(angle), centre.y + half_ * std::sin(angle)});
    }
    out.push_back(to);
  }

  void add(const std::vector<Point>& polygon) {
    cl::Path path = ToGrid(polygon, scale_);
    const double area = cl::Area(path);
    if (area == 0) return;
    if (area < 0) std::reverse(path.begin(), path.end());
    paths_.push_back(std::move(path));
  }

  const Stroke& stroke_;
  double half_, scale_, arcStep_;
  cl::Paths paths_;
};

bool Same(Point p, Point q) {
  return p.x == q.x && p.y == q.y;
}

void StrokeSubpath(std::vector<Point> points, bool closed, Pieces& pieces) {
  points.erase(std::unique(points.begin(), points.end(), Same), points.end());
  if (closed && points.size() > 1 && Same(points.front(), points.back())) points.pop_back();
  const size_t n = points.size();
  if (n == 0) return;
  if (n == 1) {
    pieces.dot(points[0]);
    return;
  }
  const size_t segments = closed ? n : n - 1;
  for (size_t i = 0; i < segments; ++i) pieces.segment(points[i], points[(i + 1) % n]);
  if (closed) {
    for (size_t i = 0; i < n; ++i) {
      pieces.join(points[(i + n - 1) % n], points[i], points[(i + 1) % n]);
    }
    return;
  }
  for (size_t i = 1; i + 1 < n; ++i) pieces.join(points[i - 1], points[i], points[i + 1]);
  pieces.cap(points[0], Direction(points[1], points[0]), pieces.normal(points[0], points[1]));
  pieces.cap(points[n - 1], Direction(points[n - 2], points[n - 1]),
             pieces.normal(points[n - 2], points[n - 1]));
}

}  // namespace

std::vector<std::vector<Point>> StrokeOutline(const std::vector<Subpath>& subpaths,
                                              const Stroke& stroke, double tolerance) {
  std::vector<std::vector<Point>> rings;
  if (stroke.width == 0) return rings;
  // The pieces are built around the centre of the path's bounds, so that a path far from its
  // own origin keeps its precision.
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const Subpath& subpath : subpaths) {
    for (const Point& p : subpath.points) {
      minX = std::min(minX, p.x);
      minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
    }
  }
  if (minX > maxX) return rings;
  const Point origin{minX + (maxX - minX) / 2, minY + (maxY - minY) / 2};
  // No piece reaches further from its path than a miter at its limit or a square cap's corner.
  const double reach =
      stroke.width / 2 *
      (stroke.join == LineJoin::kMiter ? std::max(stroke.miterLimit, std::sqrt(2.0))
                                       : std::sqrt(2.0));
  const double maxAbs =
      std::max({maxX - origin.x, origin.x - minX, maxY - origin.y, origin.y - minY}) + reach;
  // 2^30: finer than the drawing's grid, and within the polygon library's fast integer range.
  const double scale = GridScale(maxAbs, 30);

  Pieces pieces(stroke, tolerance, scale);
  for (const Subpath& subpath : subpaths) {
    std::vector<Point> local;
    local.reserve(subpath.points.size());
    for (const Point& p : subpath.points) local.push_back({p.x - origin.x, p.y - origin.y});
    StrokeSubpath(std::move(local), subpath.closed, pieces);
  }
  cl::Clipper clipper;
  clipper.AddPaths(pieces.take(), cl::ptSubject, true);
  cl::Paths solution;
  clipper.Execute(cl::ctUnion, solution, cl::pftNonZero, cl::pftNonZero);
  rings.reserve(solution.size());
  for (const cl::Path& path : solution) {
    std::vector<Point>& ring = rings.emplace_back();
    ring.reserve(path.size());
    for (const cl::IntPoint& p : path) {
      ring.push_back({origin.x + static_cast<double>(p.X) / scale,
                      origin.y + static_cast<double>(p.Y) / scale});
    }
  }
  return rings;
}

}  // namespace outline2d::prepare
