// The pieces of SVG geometry the reader needs: numbers and lengths as SVG writes them,
// transforms, path data as commands, and the flattening of those commands into polylines
// within a tolerance.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outline2d/prepare.h"

namespace outline2d::tool::svg {

using Vec = prepare::Point;
using Affine = prepare::Affine;

// Reads a transform attribute; nullopt with `error` set when it is malformed. `css` reads the
// CSS property instead: units on numbers (px, deg, rad, grad, turn) and its extra functions
// (translateX, translateY, scaleX, scaleY, skew), and no centre for rotate.
std::optional<Affine> ParseTransform(std::string_view text, std::string& error, bool css = false);

// Reads a list of numbers separated by white space and commas (a points attribute).
std::optional<std::vector<double>> ParseNumberList(std::string_view text, std::string& error);

// One command of path data in the element's coordinates, absolute and with the arc already in
// centre form. Every element the reader takes becomes a list of these.
struct PathCommand {
  enum class Kind : uint8_t { kMove, kLine, kQuad, kCubic, kArc, kClose };
  Kind kind = Kind::kMove;
  Vec to;      // where the command ends (kClose: the subpath's start)
  Vec c1, c2;  // control points: kQuad c1, kCubic c1 and c2
  // kArc: the ellipse around `centre` with radii rx, ry, its x axis turned by `rotation`, from
  // angle `start` through `sweep` (radians).
  Vec centre;
  double rx = 0, ry = 0, rotation = 0, start = 0, sweep = 0;
};

// Path data as far as it is valid: SVG draws a path up to its first fault. `error` describes
// the fault, empty when there is none.
struct PathData {
  std::vector<PathCommand> commands;
  std::string error;
};

// Reads path data (M, L, H, V, C, S, Q, T, A, Z and their relative forms).
PathData ParsePathData(std::string_view text);

// An ellipse of radii rx, ry around `centre`, as one closed subpath starting at angle 0.
std::vector<PathCommand> EllipseCommands(Vec centre, double rx, double ry);

// A rectangle, its corners rounded by rx, ry (0: square corners), as one closed subpath.
std::vector<PathCommand> RectCommands(double x, double y, double w, double h, double rx, double ry);

// A polyline through `points`, closed for a polygon.
std::vector<PathCommand> PolylineCommands(const std::vector<Vec>& points, bool closed);

// Curves are split into the pieces that keep them within the tolerance, and never more than
// this many pieces per curve.
constexpr int kMaxPiecesPerCurve = 4096;

// The subpaths of `commands` mapped by `toOutput`, curves and arcs flattened within
// `tolerance` of the output coordinates. A closed subpath does not repeat its first point at
// the end. A subpath that is only a move draws nothing and is left out; one closed right after
// its move is kept as a single point (its stroke caps paint a dot). Every point made is taken
// from `pointsLeft`, which bounds the work a drawing can ask for.
std::vector<prepare::Subpath> FlattenPath(const std::vector<PathCommand>& commands,
                                          const Affine& toOutput, double tolerance,
                                          int64_t& pointsLeft);

// Thrown by FlattenPath when the points it would make pass `pointsLeft`, before it makes them.
struct TooManyPoints {};

// The dashes of `subpaths` under `pattern` (lengths alternately drawn and skipped: an even
// count, of a positive sum) shifted by `offset`, as open subpaths; the pattern starts again
// with each subpath. A dash of no length is a single point, which round and square caps paint.
// nullopt when there would be more than `maxDashes` dashes.
std::optional<std::vector<prepare::Subpath>> DashSubpaths(
    const std::vector<prepare::Subpath>& subpaths, const std::vector<double>& pattern,
    double offset, size_t maxDashes);

// An axis-aligned box.
struct Box {
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  void add(Vec p);
  bool empty() const { return minX > maxX; }
  double largerSide() const { return empty() ? 0 : std::max(maxX - minX, maxY - minY); }
};

// Grows `box` to hold the points and control points of `commands` mapped by `toOutput`, and
// points along its arcs: a box about the size of the path, to scale the tolerance by.
void AddToBox(const std::vector<PathCommand>& commands, const Affine& toOutput, Box& box);

}  // namespace outline2d::tool::svg
