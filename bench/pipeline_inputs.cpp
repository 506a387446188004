/*
 * Builds the benchmark inputs as text in memory, without random numbers, so that a family and a
 * point count fix the outline. PipelineInputText checks the count and passes it to the family's
 * generator, which works out its points in double, gathers each ring in a vector and has
 * AppendRing write it through AppendPoint. Rounding to float happens only in that last step. The
 * lower limit of 1000 points matters to the generators: SquareWithHoles and SquareGrid divide by
 * their number of holes or squares, which must not be zero.
 */
#include "pipeline_inputs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace outline2d::bench {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Appends [x, y] as the floats the tool will hold, in their shortest exact form.
void AppendPoint(std::string& out, double x, double y) {
  // A float's shortest form takes at most 15 characters, as in -1.17549435e-38, so two of them
  // with the brackets and the comma fit.
  char buffer[64];
  char* at = buffer;
  *at++ = '[';
  // The cast selects the float overload of to_chars; a double would be written with all the digits
  // of the unrounded value.
  at = std::to_chars(at, buffer + sizeof buffer, static_cast<float>(x)).ptr;
  *at++ = ',';
  at = std::to_chars(at, buffer + sizeof buffer, static_cast<float>(y)).ptr;
  *at++ = ']';
  out.append(buffer, at);
}

struct Point {
  double x, y;
};

// With repeatFirst the ring ends on its first point again, as GeoJSON asks; the ring must then
// have at least one point, since front() is read.
void AppendRing(std::string& out, const std::vector<Point>& ring, bool repeatFirst) {
  out += '[';
  for (size_t i = 0; i < ring.size(); ++i) {
    if (i > 0) out += ',';
    AppendPoint(out, ring[i].x, ring[i].y);
  }
  if (repeatFirst) {
    out += ',';
    AppendPoint(out, ring.front().x, ring.front().y);
  }
  out += ']';
}

// n points on a circle of radius r around (cx, cy), turning clockwise when `clockwise`.
std::vector<Point> Circle(double cx, double cy, double r, long n, bool clockwise) {
  std::vector<Point> ring;
  ring.reserve(static_cast<size_t>(n));
  for (long k = 0; k < n; ++k) {
    const double angle = kTwoPi * static_cast<double>(k) / static_cast<double>(n);
    // Negating the sine mirrors the circle, so the walk starts at (cx + r, cy) either way but
    // turns the other way round.
    ring.push_back({cx + r * std::cos(angle), cy + (clockwise ? -r : r) * std::sin(angle)});
  }
  return ring;
}

std::string NoisyCircle(long n) {
  std::vector<Point> ring;
  ring.reserve(static_cast<size_t>(n));
  for (long k = 0; k < n; ++k) {
    const double angle = kTwoPi * static_cast<double>(k) / static_cast<double>(n);
    // The radius swings between 990 and 1010 in 97 waves, about ten points to a wave at n = 1000.
    const double r = 1000 * (1 + 0.01 * std::sin(97 * angle));
    ring.push_back({r * std::cos(angle), r * std::sin(angle)});
  }
  std::string out = "[[";
  AppendRing(out, ring, false);
  return out + "]]";
}

std::string AlternatingStar(long n) {
  std::vector<Point> ring;
  ring.reserve(static_cast<size_t>(n));
  for (long k = 0; k < n; ++k) {
    const double angle = kTwoPi * static_cast<double>(k) / static_cast<double>(n);
    // For an odd n the last and the first point both have an even k, so two outer points meet
    // where the ring closes.
    const double r = k % 2 == 0 ? 1000 : 500;
    ring.push_back({r * std::cos(angle), r * std::sin(angle)});
  }
  std::string out = "[[";
  AppendRing(out, ring, false);
  return out + "]]";
}

std::string SquareWithHoles(long n) {
  constexpr long kMaxHoles = 10000, kHolePoints = 8;
  constexpr double kSide = 2000;
  const long holePoints = n - 4;
  const long holes = std::min(kMaxHoles, holePoints / kHolePoints);
  // The first `extra` holes take one point more, so the total is exactly n: for n = 1000, 996
  // points go to 124 holes, 8 each, and 4 holes get a ninth.
  const long each = holePoints / holes, extra = holePoints % holes;
  // Rounded up so that columns * columns cells hold all the holes: 124 holes give 12 columns, with
  // the last cells left empty.
  const auto columns = static_cast<long>(std::ceil(std::sqrt(static_cast<double>(holes))));
  const double cell = kSide / static_cast<double>(columns);
  std::string out = "[[";
  AppendRing(out, {{0, 0}, {kSide, 0}, {kSide, kSide}, {0, kSide}}, false);
  for (long h = 0; h < holes; ++h) {
    const double cx = (static_cast<double>(h % columns) + 0.5) * cell;
    const double cy = (static_cast<double>(h / columns) + 0.5) * cell;
    out += ',';
    // A radius of 0.3 cells keeps neighbouring holes 0.4 cells apart, so they never touch each
    // other or the square.
    AppendRing(out, Circle(cx, cy, 0.3 * cell, each + (h < extra ? 1 : 0), true), false);
  }
  return out + "]]";
}

// The squares share their corners exactly, and an edge's inner points are computed from its
// lower or left end whichever way the ring walks it, so that two squares that subdivide a
// shared edge alike put their points on it at the same floats: the only touching is the
// grid's own, not near misses made by rounding.
std::string SquareGrid(long n) {
  constexpr long kMaxSquares = 10000;
  constexpr double kSide = 10;
  const auto perSide =
      static_cast<long>(std::sqrt(static_cast<double>(std::min(kMaxSquares, n / 4))));
  // Rounding perSide down keeps at least 4 points for each square: n = 1000 allows 250 squares,
  // which becomes 15 by 15 = 225, and the first 100 of them get a fifth point.
  const long squares = perSide * perSide;
  const long each = n / squares, extra = n % squares;
  std::string out = R"({"type":"FeatureCollection","features":[)";
  std::vector<Point> ring;
  for (long s = 0; s < squares; ++s) {
    const double x0 = static_cast<double>(s % perSide) * kSide;
    const double y0 = static_cast<double>(s / perSide) * kSide;
    const long inner = each + (s < extra ? 1 : 0) - 4;
    ring.clear();
    // Bottom (left to right), right (upwards), top (right to left), left (downwards).
    for (int edge = 0; edge < 4; ++edge) {
      // What does not divide by 4 goes to the first edges: 6 inner points are spread as 2, 2, 1,
      // 1.
      const long count = inner / 4 + (edge < inner % 4 ? 1 : 0);
      const auto at = [&](long k) {
        return kSide * static_cast<double>(k) / static_cast<double>(count + 1);
      };
      switch (edge) {
        case 0:
          ring.push_back({x0, y0});
          for (long k = 1; k <= count; ++k) ring.push_back({x0 + at(k), y0});
          break;
        case 1:
          ring.push_back({x0 + kSide, y0});
          for (long k = 1; k <= count; ++k) ring.push_back({x0 + kSide, y0 + at(k)});
          break;
        case 2:
          ring.push_back({x0 + kSide, y0 + kSide});
          // Counting k down walks the edge backwards while at(k) still measures from its left end.
          for (long k = count; k >= 1; --k) ring.push_back({x0 + at(k), y0 + kSide});
          break;
        default:
          ring.push_back({x0, y0 + kSide});
          for (long k = count; k >= 1; --k) ring.push_back({x0, y0 + at(k)});
          break;
      }
    }
    if (s > 0) out += ',';
    out += R"({"type":"Feature","properties":{"square":)" + std::to_string(s) +
           R"(},"geometry":{"type":"Polygon","coordinates":[)";
    AppendRing(out, ring, true);
    out += "]}}";
  }
  return out + "]}";
}

}  // namespace

const std::vector<PipelineFamilyInfo>& PipelineFamilies() {
  static const std::vector<PipelineFamilyInfo> kFamilies = {
      {PipelineFamily::kNoisyCircle, "noisy-circle"},
      {PipelineFamily::kSquareWithHoles, "square-holes"},
      {PipelineFamily::kSquareGrid, "square-grid"},
      {PipelineFamily::kAlternatingStar, "star"},
  };
  return kFamilies;
}

std::string PipelineInputText(PipelineFamily family, long points) {
  if (points < 1000) throw std::invalid_argument("the pipeline inputs start at 1000 points");
  switch (family) {
    case PipelineFamily::kNoisyCircle:
      return NoisyCircle(points);
    case PipelineFamily::kSquareWithHoles:
      return SquareWithHoles(points);
    case PipelineFamily::kSquareGrid:
      return SquareGrid(points);
    case PipelineFamily::kAlternatingStar:
      return AlternatingStar(points);
  }
  // Reached only by a value that is not one of the enumerators.
  throw std::invalid_argument("unknown pipeline family");
}

}  // namespace outline2d::bench
