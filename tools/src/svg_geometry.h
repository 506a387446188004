// The pieces of SVG geometry the reader needs: numbers as SVG writes them, transforms, and the
// flattening of curves and arcs into polylines within a tolerance.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace outline2d::tool::svg {

struct Vec {
  double x = 0, y = 0;
};

// x' = a x + c y + e, y' = b x + d y + f, as SVG's matrix(a b c d e f).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Vec apply(Vec p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  Affine then(const Affine& outer) const;  // this, followed by outer
  double largestScale() const;             // how far it stretches a unit length at most
};

// Reads a transform attribute; nullopt with `error` set when it is malformed.
std::optional<Affine> ParseTransform(std::string_view text, std::string& error);

// Reads a list of numbers separated by white space and commas (a points attribute).
std::optional<std::vector<double>> ParseNumberList(std::string_view text, std::string& error);

// A polyline in output coordinates; `closed` when the path closed it.
struct Subpath {
  std::vector<Vec> points;
  bool closed = false;
};

// Curves are split into pieces that stay within `tolerance` of the curve, at most this many
// pieces per curve.
constexpr int kMaxPiecesPerCurve = 4096;

// Reads path data (M, L, H, V, C, S, Q, T, A, Z and their relative forms), flattening curves
// and arcs within `tolerance` of the output coordinates that `toOutput` maps into.
std::optional<std::vector<Subpath>> ParsePathData(std::string_view text, const Affine& toOutput,
                                                  double tolerance, std::string& error);

// An ellipse arc around `centre` with radii rx, ry, its x axis turned by `rotation`, from angle
// `start` through `sweep` (radians), flattened into output coordinates; both ends included.
std::vector<Vec> FlattenArc(Vec centre, double rx, double ry, double rotation, double start,
                            double sweep, const Affine& toOutput, double tolerance);

}  // namespace outline2d::tool::svg
