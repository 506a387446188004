/*
 * Sums cross products around the closed ring for its signed area, positive when counter-clockwise.
 */
#include "outline2d/prepare.h"

namespace outline2d::prepare {

double RingArea(const Ring& ring) {
  double twice = 0;
  for (size_t i = 0, n = ring.size(); i < n; ++i) {
    const FloatPoint& p = ring[i];
    const FloatPoint& q = i + 1 < n ? ring[i + 1] : ring.front();
    // Widening first keeps each product of two floats exact.
    twice += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
  }
  return twice / 2;
}

}  // namespace outline2d::prepare
