// Axis-aligned bounds of a vertex array as centre and half-extents, in single precision and in
// a fixed order of operations, so that NaN and -0.0 behave the same everywhere.
#include "abi/routines.h"
#include "frame/entry.h"

namespace outline2d {

namespace {

// The comparisons are written so that a false one, including any comparison with NaN, takes
// the element's value.
inline float RunningMin(float current, float value) {
  return current < value ? current : value;
}
inline float RunningMax(float current, float value) {
  return current > value ? current : value;
}

inline void CentreAndExtent(float min, float max, float* centre, float* extent) {
  const float half = max * 0.5f;
  const float t = half + 0.0f;  // turns a -0.0 maximum into +0.0
  const float m = half + t;
  *extent = (m - min) * 0.5f;
  *centre = min + *extent;
}

void MeasureBounds(const NativeArray* vertices, OutlineBounds* bounds) {
  if (vertices->length == 0) {
    *bounds = OutlineBounds{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    return;
  }
  const Vertex3* v = static_cast<const Vertex3*>(vertices->buffer);
  float minX = __builtin_inff(), minY = __builtin_inff();
  float maxX = -__builtin_inff(), maxY = -__builtin_inff();
  for (int32_t i = 0; i < vertices->length; ++i) {
    minX = RunningMin(minX, v[i].x);
    minY = RunningMin(minY, v[i].y);
    maxX = RunningMax(maxX, v[i].x);
    maxY = RunningMax(maxY, v[i].y);
  }
  OutlineBounds result;
  CentreAndExtent(minX, maxX, &result.centerX, &result.extentX);
  CentreAndExtent(minY, maxY, &result.centerY, &result.extentY);
  result.centerZ = 0.0f;
  result.extentZ = 0.0f;
  *bounds = result;
}

}  // namespace
}  // namespace outline2d

OUTLINE2D_EXPORT_ROUTINE(MeasureBounds, outline2d::MeasureBounds, (vertices, bounds))
