#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <polyclipping/clipper.hpp>
#include <stdexcept>
#include <string>

#include "as_given.h"
#include "grid.h"
#include "outline2d/prepare.h"
#include "pinches.h"
#include "stroke.h"
#include "untangle.h"

namespace outline2d::prepare {

namespace {

namespace cl = ClipperLib;

using Polyline = std::vector<Point>;

[[noreturn]] void Fail(size_t element, const std::string& what) {
  throw std::invalid_argument("ResolveDrawing: element " + std::to_string(element) + " " + what);
}

void Validate(const std::vector<Element>& elements, const ResolveOptions& options) {
  if (!(std::isfinite(options.tolerance) && options.tolerance > 0)) {
    throw std::invalid_argument("ResolveDrawing: the tolerance must be positive and finite");
  }
  if (std::isnan(options.closeDistance)) {
    throw std::invalid_argument("ResolveDrawing: the close distance is not a number");
  }
  for (size_t i = 0; i < elements.size(); ++i) {
    const Element& element = elements[i];
    const Affine& t = element.transform;
    for (const double value : {t.a, t.b, t.c, t.d, t.e, t.f}) {
      if (!std::isfinite(value)) Fail(i, "has a non-finite transform");
    }
    for (const Subpath& subpath : element.subpaths) {
      for (const Point& p : subpath.points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) Fail(i, "has a non-finite coordinate");
      }
    }
    if (const auto& stroke = element.stroke) {
      if (!std::isfinite(stroke->width) || stroke->width < 0) {
        Fail(i, "has a stroke width that is negative or not finite");
      }
      if (!std::isfinite(stroke->miterLimit) || stroke->miterLimit < 1) {
        Fail(i, "has a miter limit below 1 or not finite");
      }
    }
  }
}

bool Strokes(const Element& element) {
  return element.stroke && element.stroke->width > 0;
}

bool Paints(const Element& element) {
  if (!element.fill && !Strokes(element)) return false;
  return std::any_of(element.subpaths.begin(), element.subpaths.end(),
                     [](const Subpath& subpath) { return !subpath.points.empty(); });
}

// The element's subpaths with the open ones whose ends meet, within `closeDistance` in the
// drawing, closed and their end dropped onto their start.
std::vector<Subpath> CloseNearlyClosed(const Element& element, double closeDistance,
                                       int32_t& closed) {
  std::vector<Subpath> subpaths = element.subpaths;
  for (Subpath& subpath : subpaths) {
    if (subpath.closed || subpath.points.size() < 2) continue;
    const Point first = element.transform.apply(subpath.points.front());
    const Point last = element.transform.apply(subpath.points.back());
    if (std::hypot(last.x - first.x, last.y - first.y) <= closeDistance) {
      subpath.points.pop_back();
      subpath.closed = true;
      ++closed;
    }
  }
  return subpaths;
}

FloatPoint ToFloat(Point p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

bool Same(FloatPoint p, FloatPoint q) {
  return p.x == q.x && p.y == q.y;
}

// Drops repeated consecutive points, and a last point that repeats the first.
void DropRepeats(Ring& ring) {
  ring.erase(std::unique(ring.begin(), ring.end(), Same), ring.end());
  if (ring.size() > 1 && Same(ring.front(), ring.back())) ring.pop_back();
}

Polyline Mapped(const Polyline& points, const Affine& transform) {
  Polyline mapped;
  mapped.reserve(points.size());
  for (const Point& p : points) mapped.push_back(transform.apply(p));
  return mapped;
}

// What one element paints, in drawing coordinates: the rings its fill rule resolves, and the
// union of its stroke, outer boundaries counter-clockwise.
struct Outlines {
  std::vector<Polyline> fill;
  FillRule rule = FillRule::kNonZero;
  std::vector<Polyline> stroke;
};

Outlines ElementOutlines(const Element& element, const std::vector<Subpath>& subpaths,
                         double tolerance) {
  Outlines outlines;
  const Affine& t = element.transform;
  if (element.fill) {
    outlines.rule = *element.fill;
    for (const Subpath& subpath : subpaths) {
      if (subpath.points.size() >= 3) outlines.fill.push_back(Mapped(subpath.points, t));
    }
  }
  const double stretch = t.largestScale();
  if (Strokes(element) && stretch > 0) {
    // A mirroring transform turns every ring around; turned back, outer boundaries stay
    // counter-clockwise and the union with other elements counts them right.
    const bool mirrored = t.a * t.d - t.b * t.c < 0;
    for (Polyline& ring : StrokeOutline(subpaths, *element.stroke, tolerance / stretch)) {
      outlines.stroke.push_back(Mapped(ring, t));
      if (mirrored) std::reverse(outlines.stroke.back().begin(), outlines.stroke.back().end());
    }
  }
  return outlines;
}

double MaxAbs(const std::vector<Polyline>& rings) {
  double maxAbs = 0;
  for (const Polyline& ring : rings) {
    for (const Point& p : ring) maxAbs = std::max({maxAbs, std::fabs(p.x), std::fabs(p.y)});
  }
  return maxAbs;
}

void AddRings(cl::Clipper& clipper, const std::vector<Polyline>& rings, double scale) {
  for (const Polyline& ring : rings) clipper.AddPath(ToGrid(ring, scale), cl::ptSubject, true);
}

cl::PolyFillType ClipperRule(FillRule rule) {
  return rule == FillRule::kEvenOdd ? cl::pftEvenOdd : cl::pftNonZero;
}

// The polygon library's time grows with the square of the crossings in one union, and
// elements that overlap one another (the markers of a plot) cross each other everywhere, while
// the outline of a partial union keeps few of those crossings. So parts past this many are
// first united in consecutive groups of it, group results again, until this many are left for
// the last union; a drawing of fewer parts is united all at once.
constexpr size_t kPartsPerUnion = 64;

std::vector<cl::Paths> UnitedInGroups(std::vector<cl::Paths> parts) {
  while (parts.size() > kPartsPerUnion) {
    std::vector<cl::Paths> united;
    for (size_t begin = 0; begin < parts.size(); begin += kPartsPerUnion) {
      cl::Clipper group;
      const size_t end = std::min(parts.size(), begin + kPartsPerUnion);
      for (size_t i = begin; i < end; ++i) group.AddPaths(parts[i], cl::ptSubject, true);
      group.Execute(cl::ctUnion, united.emplace_back(), cl::pftNonZero, cl::pftNonZero);
    }
    parts = std::move(united);
  }
  return parts;
}

// How many more unions may clear up crossings after the first.
constexpr int kMaxCleanups = 16;

// The union's rings as float rings: simple but for pinches, where a ring passes a vertex
// twice, and those are split.
std::vector<Ring> Rings(const cl::Paths& solution, double scale) {
  std::vector<Ring> rings, loops;
  for (const cl::Path& path : solution) {
    // Every grid point is a float: below 2^24 steps of a power of two.
    Ring ring = FromGrid(path, scale);
    DropRepeats(ring);
    loops.clear();
    SplitAtPinches(ring, loops);
    for (Ring& loop : loops) {
      if (loop.size() >= 3 && RingArea(loop) != 0) rings.push_back(std::move(loop));
    }
  }
  return rings;
}

}  // namespace

Resolved ResolveDrawing(const std::vector<Element>& elements, const ResolveOptions& options) {
  Validate(elements, options);
  std::vector<const Element*> painting;
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!Paints(elements[i])) continue;
    painting.push_back(&elements[i]);
    for (const Subpath& subpath : elements[i].subpaths) {
      for (const Point& p : subpath.points) {
        const Point q = elements[i].transform.apply(p);
        if (!(std::fabs(q.x) <= FLT_MAX && std::fabs(q.y) <= FLT_MAX)) {
          Fail(i, "has a point that lands outside the float range");
        }
        minX = std::min(minX, q.x);
        minY = std::min(minY, q.y);
        maxX = std::max(maxX, q.x);
        maxY = std::max(maxY, q.y);
      }
    }
  }
  Resolved result;
  if (painting.empty()) return result;
  const double closeDistance = options.closeDistance >= 0
                                   ? options.closeDistance
                                   : std::ldexp(std::max(maxX - minX, maxY - minY), -20);
  std::vector<std::vector<Subpath>> subpaths;
  for (const Element* element : painting) {
    subpaths.push_back(CloseNearlyClosed(*element, closeDistance, result.closedByDistance));
  }

  const Element& only = *painting.front();
  if (painting.size() == 1 && only.fill && !Strokes(only)) {
    std::vector<Ring> rings;
    for (const Subpath& subpath : subpaths.front()) {
      if (subpath.points.empty()) continue;
      Ring& ring = rings.emplace_back();
      for (const Point& p : subpath.points) ring.push_back(ToFloat(only.transform.apply(p)));
      DropRepeats(ring);
    }
    if (PaintsAsGiven(rings, *only.fill, options.tolerance)) {
      result.rings = std::move(rings);
      result.unchanged = true;
      return result;
    }
  }

  std::vector<Outlines> outlines;
  double maxAbs = 0;
  for (size_t i = 0; i < painting.size(); ++i) {
    outlines.push_back(ElementOutlines(*painting[i], subpaths[i], options.tolerance));
    maxAbs = std::max({maxAbs, MaxAbs(outlines.back().fill), MaxAbs(outlines.back().stroke)});
  }
  if (!(maxAbs <= FLT_MAX)) {
    throw std::invalid_argument("ResolveDrawing: a stroke reaches outside the float range");
  }
  if (maxAbs == 0) return result;  // everything at one point paints nothing
  const double scale = GridScale(maxAbs, 24);
  result.gridStep = 1 / scale;

  // Each fill resolves under its own rule; then the nonzero union of those and the strokes,
  // all counter-clockwise, is the drawing. A lone fill resolves in one step.
  cl::Clipper drawing;
  cl::PolyFillType rule = cl::pftNonZero;
  if (outlines.size() == 1 && outlines.front().stroke.empty()) {
    rule = ClipperRule(outlines.front().rule);
    AddRings(drawing, outlines.front().fill, scale);
  } else {
    // Each element's parts on the grid: its fill resolved under its own rule, its stroke's
    // outlines as they are. Both wind +1 inside and 0 outside, so any nonzero union of them
    // paints what the drawing paints.
    std::vector<cl::Paths> parts;
    for (const Outlines& element : outlines) {
      if (!element.fill.empty()) {
        cl::Clipper fill;
        AddRings(fill, element.fill, scale);
        const cl::PolyFillType own = ClipperRule(element.rule);
        fill.Execute(cl::ctUnion, parts.emplace_back(), own, own);
      }
      if (!element.stroke.empty()) {
        cl::Paths& stroke = parts.emplace_back();
        for (const Polyline& ring : element.stroke) stroke.push_back(ToGrid(ring, scale));
      }
    }
    parts = UnitedInGroups(std::move(parts));
    for (const cl::Paths& part : parts) drawing.AddPaths(part, cl::ptSubject, true);
  }
  cl::Paths solution;
  drawing.Execute(cl::ctUnion, solution, rule, rule);
  // Where the polygon library left two edges crossing, unite once more with the crossings as
  // vertices, under the rule that keeps what the outer boundaries enclose.
  for (int pass = 0;; ++pass) {
    result.rings = Rings(solution, scale);
    size_t total = 0;
    const std::vector<Crossing> crossings = FindCrossings(result.rings, SIZE_MAX, total);
    result.crossingsLeft = total;
    if (total == 0 || pass == kMaxCleanups) break;
    cl::Clipper again;
    again.AddPaths(WithCrossingPoints(result.rings, crossings, scale), cl::ptSubject, true);
    again.Execute(cl::ctUnion, solution, cl::pftPositive, cl::pftPositive);
  }
  return result;
}

}  // namespace outline2d::prepare
