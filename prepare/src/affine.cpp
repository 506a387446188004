/*
 * Composes affine maps and measures their greatest stretch.
 */
#include <algorithm>
#include <cmath>

#include "outline2d/prepare.h"

namespace outline2d::prepare {

// Applies this map first, then `o`.
Affine Affine::then(const Affine& o) const {
  return {o.a * a + o.c * b, o.b * a + o.d * b,       o.a * c + o.c * d,
          o.b * c + o.d * d, o.a * e + o.c * f + o.e, o.b * e + o.d * f + o.f};
}

// The larger singular value of the linear part.
double Affine::largestScale() const {
  const double sum = a * a + b * b + c * c + d * d;
  const double det = a * d - b * c;
  // Rounding can take the difference below zero when both singular values are equal.
  return std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2);
}

}  // namespace outline2d::prepare
