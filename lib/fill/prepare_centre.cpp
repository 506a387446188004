// The last step of the preparation: far-off points moved next to the origin, where the circle
// test keeps its precision.
#include "fill/prepare_steps.h"

namespace outline2d::prepare_steps {

namespace {

inline double LargerOf(double x, double y) {
  return x > y ? x : y;
}

}  // namespace

bool CentreWithBounds(const Point2* points, int32_t count, const Bounds& b, int32_t label,
                      NativeArray* outPoints) {
  const double centreX = (b.minX + b.maxX) * 0.5, centreY = (b.minY + b.maxY) * 0.5;
  const double halfX = (b.maxX - b.minX) * 0.5, halfY = (b.maxY - b.minY) * 0.5;
  const double offset = LargerOf(__builtin_fabs(centreX), __builtin_fabs(centreY));
  if (!(offset > 128.0 * LargerOf(halfX, halfY))) return false;
  *outPoints = CreateArrayOf<Point2>(count, label, kUncleared);
  for (int32_t i = 0; i < count; ++i) {
    const Point2 p = points[i];
    CheckedWrite(*outPoints, i,
                 Point2{static_cast<float>(p.x - centreX), static_cast<float>(p.y - centreY)});
  }
  return true;
}

}  // namespace outline2d::prepare_steps
