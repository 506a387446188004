// Arrays for the unit tests that link the fill's sources with the fake host: made from vectors
// (with the fake host's allocator) and read back, and edges and points flattened for matchers.
#pragma once

#include <cstring>
#include <vector>

#include "frame/arrays.h"

namespace fill_test {

using outline2d::NativeArray;
using outline2d::OutlineEdge;
using outline2d::Point2;

template <typename T>
NativeArray Make(const std::vector<T>& values) {
  NativeArray array = outline2d::CreateArrayOf<T>(
      static_cast<int32_t>(values.size()), outline2d::kAllocatorPersistent, outline2d::kCleared);
  if (!values.empty()) std::memcpy(array.buffer, values.data(), values.size() * sizeof(T));
  return array;
}

template <typename T>
std::vector<T> Read(const NativeArray& array, int32_t count) {
  const T* p = static_cast<const T*>(array.buffer);
  return count <= 0 ? std::vector<T>{} : std::vector<T>(p, p + count);
}

// The edges first..first + n - 1 as one closed loop.
inline std::vector<OutlineEdge> Loop(int32_t first, int32_t n) {
  std::vector<OutlineEdge> edges;
  for (int32_t i = 0; i < n; ++i) edges.push_back({first + i, first + (i + 1) % n});
  return edges;
}

// The two members of each item, one item after the other.
template <typename Item, typename Member>
std::vector<Member> Pairs(const std::vector<Item>& items, Member Item::*first,
                          Member Item::*second) {
  std::vector<Member> flat;
  for (const Item& item : items) {
    flat.push_back(item.*first);
    flat.push_back(item.*second);
  }
  return flat;
}
inline std::vector<int32_t> Flat(const std::vector<OutlineEdge>& edges) {
  return Pairs(edges, &OutlineEdge::start, &OutlineEdge::end);
}
inline std::vector<float> Coordinates(const std::vector<Point2>& points) {
  return Pairs(points, &Point2::x, &Point2::y);
}

}  // namespace fill_test
