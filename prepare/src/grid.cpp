/*
 * Picks a power-of-two scale and moves paths to the integer grid and back; both directions must
 * use the same scale.
 */
#include "grid.h"

#include <algorithm>
#include <cmath>

namespace outline2d::prepare {

double GridScale(double maxAbs, int bits) {
  // Written negated so that a NaN also gets 1.
  if (!(maxAbs > 0)) return 1;
  int exponent = 0;
  std::frexp(maxAbs, &exponent);  // maxAbs < 2^exponent
  // Kept within the exponents whose powers of two are normal doubles.
  int k = std::clamp(bits - exponent, -1022, 1023);
  // With 3 bits and maxAbs 7.5, k starts at 0, but 7.5 exceeds the limit 7, so k drops to -1.
  const double limit = std::ldexp(1.0, bits) - 1;
  while (k > -1022 && std::ldexp(maxAbs, k) > limit) --k;
  return std::ldexp(1.0, k);
}

ClipperLib::Path ToGrid(const std::vector<Point>& points, double scale) {
  ClipperLib::Path path;
  path.reserve(points.size());
  for (const Point& p : points) path.push_back(ToGrid(p, scale));
  return path;
}

Ring FromGrid(const ClipperLib::Path& path, double scale) {
  Ring ring;
  ring.reserve(path.size());
  for (const ClipperLib::IntPoint& p : path) {
    ring.push_back({static_cast<float>(static_cast<double>(p.X) / scale),
                    static_cast<float>(static_cast<double>(p.Y) / scale)});
  }
  return ring;
}

}  // namespace outline2d::prepare
