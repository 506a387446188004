// The area of the fill triangles in a mesh JSON the tool wrote.
#pragma once

#include <cmath>
#include <nlohmann/json.hpp>

namespace outline2d::tool_test {

inline double FillArea(const nlohmann::json& mesh) {
  const auto& v = mesh["vertices"];
  const auto& idx = mesh["indices"];
  const int start = mesh["fillStart"], count = mesh["fillCount"];
  double area = 0;
  for (int i = start; i + 2 < start + count; i += 3) {
    const auto& a = v[idx[i].get<int>()]["position"];
    const auto& b = v[idx[i + 1].get<int>()]["position"];
    const auto& c = v[idx[i + 2].get<int>()]["position"];
    const double ax = a[0], ay = a[1], bx = b[0], by = b[1], cx = c[0], cy = c[1];
    area += std::fabs((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2;
  }
  return area;
}

}  // namespace outline2d::tool_test
