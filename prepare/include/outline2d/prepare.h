// Turns drawings into what the library's routines take: every element of a drawing (a set of
// polylines with a fill rule and a stroke style) is resolved into the area it paints, and the
// drawing into the union of those areas, as strictly simple rings ready for LineListToEdges and
// FillInterior, which fill under the even-odd rule.
//
// This layer needs no host and no library: it is plain C++ over the polygon library
// (polyclipping), and an engine can use it without the command-line tool.
//
// The fixed-point grid. The polygon library works on integers. Results are computed on a grid
// of step 2^-k drawing units, k chosen from the drawing's extent: the largest k for which every
// coordinate, strokes included, stays below 2^24 grid steps from the origin. Every grid point
// is then exactly a 32-bit float, so rings that are simple on the grid stay simple as floats,
// and no coordinate moves by more than half a step (about 2^-25 of the drawing's extent), far
// below any flattening tolerance. Strokes are built on a grid of their element's own
// coordinates chosen the same way, then mapped into the drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace outline2d::prepare {

struct Point {
  double x = 0, y = 0;
};

// x' = a x + c y + e, y' = b x + d y + f (SVG's matrix(a b c d e f)).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  Affine then(const Affine& outer) const;  // this, followed by outer
  double largestScale() const;             // how far it stretches a unit length at most
  bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
};

enum class FillRule { kNonZero, kEvenOdd };
enum class LineCap { kButt, kRound, kSquare };
enum class LineJoin { kMiter, kRound, kBevel };

// A stroke as SVG defines it: the area swept by a line of `width` centred on the path, with
// `cap` at the ends of open subpaths and `join` where segments meet. A miter longer than
// `miterLimit` times the width is drawn as a bevel. A subpath of zero length paints a disc
// (round cap) or a square aligned with the element's axes (square cap), and nothing with
// butt caps.
struct Stroke {
  double width = 1;  // in the element's coordinates; 0 paints nothing
  LineCap cap = LineCap::kButt;
  LineJoin join = LineJoin::kMiter;
  double miterLimit = 4;  // at least 1
};

// A polyline in the element's coordinates. `closed`: the path closed it (the stroke joins its
// ends). A fill treats every subpath as closed.
struct Subpath {
  std::vector<Point> points;
  bool closed = false;
};

// One element of a drawing: its subpaths, where they land in the drawing, and its paint.
struct Element {
  std::vector<Subpath> subpaths;
  Affine transform;              // the element's coordinates to the drawing's
  std::optional<FillRule> fill;  // filled under this rule; none: not filled
  std::optional<Stroke> stroke;  // stroked; none: not stroked
};

struct ResolveOptions {
  // How far, in drawing units, flattened round joins and caps may stray from the true arc.
  // Must be positive.
  double tolerance = 0.1;
  // Open subpaths whose end lies within this distance (drawing units) of their start are
  // closed, the end dropped onto the start. A negative value picks 2^-20 of the larger side
  // of the drawing's bounds: far below any flattening tolerance, far above the drift of
  // relative path commands.
  double closeDistance = -1;
};

struct FloatPoint {
  float x = 0, y = 0;
};

// One simple ring, without a closing repeat of its first point.
using Ring = std::vector<FloatPoint>;

struct Resolved {
  // The painted area as rings whose even-odd fill is that area: strictly simple (no ring
  // crosses itself or another; rings may touch at vertices) but for `crossingsLeft`, outer
  // boundaries counter-clockwise,
  // holes clockwise, each ring at least 3 points with a non-zero area. Empty when nothing is
  // painted.
  std::vector<Ring> rings;
  // True when the drawing needed no resolving: one filled element, no stroke, whose closed
  // subpaths neither cross, touch nor come near one another or themselves (no vertex on an
  // edge it does not end, no two vertices nearer than the tolerance), and whose fill rule
  // paints what even-odd paints. `rings` are then its subpaths exactly as given (mapped into
  // the drawing and converted to float, repeated consecutive points, a closing repeat and an
  // end closed by distance dropped), in their own order, orientation and starting points.
  bool unchanged = false;
  // The fixed-point step of the result, a power of two; 0 when unchanged or nothing is painted.
  double gridStep = 0;
  int32_t closedByDistance = 0;  // open subpaths closed because their ends nearly met
  // Crossings the polygon library's rounding left and the further unions that clear such
  // crossings did not (pairs of edges, as FindCrossings counts them). Almost always 0; a curve
  // folded over itself far from the origin, on a coarse grid, can leave one.
  size_t crossingsLeft = 0;
};

// Resolves every element with its own fill rule and stroke and returns the union of what they
// paint. Elements that paint nothing (no fill, no stroke, or no area) add nothing. Throws
// std::invalid_argument for a non-finite coordinate, transform or stroke value, a negative
// stroke width, a miter limit below 1, a tolerance that is not positive, a close distance that
// is not a number, or a drawing that reaches beyond the float range.
Resolved ResolveDrawing(const std::vector<Element>& elements, const ResolveOptions& options);

// Edges of closed rings that cross or overlap one another. The edges are numbered ring by ring,
// edge i of a ring running from its point i to point i + 1 (the last back to the first).
struct Crossing {
  int32_t first = 0;     // edge number
  int32_t second = 0;    // edge number, above `first`
  bool overlap = false;  // collinear edges that share a stretch, rather than a crossing
  FloatPoint at{};       // a point the two edges share
};

// The crossings among the edges of `rings`: proper crossings and collinear overlaps (edges that
// only touch at an end are not reported; rings may meet at a vertex). In order of the first
// edge, then the second; at most `limit` of them, with `total` set to how many there are.
std::vector<Crossing> FindCrossings(const std::vector<Ring>& rings, size_t limit, size_t& total);

// Signed area of a ring (positive counter-clockwise), in double precision.
double RingArea(const Ring& ring);

}  // namespace outline2d::prepare
