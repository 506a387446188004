/*
 * Repeats the polygon-service requests of two library routines so that they can be timed alone.
 * Merge and Offset look up their services on first use, pass the paths as one flat point array
 * with a size per path, copy the result out and give the service's arrays back.
 * ReplayTriangleMerge feeds Merge with triangles, while ReplayShrink closes the rings, merges them
 * if there are several and offsets what comes out.
 */
#include "polygon_service_replay.h"

#include <stdexcept>

namespace outline2d::bench {
namespace {

using host::Host;

// The host's service of the manifest's slot `slot`, resolved by its name.
template <typename Fn>
Fn Service(HostService slot) {
  // The caller's Fn must be the signature of this very slot: the cast below cannot check it.
  const char* name = kHostServiceNames[slot];
  void* service = Host::Resolve(name);
  if (service == nullptr) throw std::runtime_error(std::string("no host service ") + name);
  return reinterpret_cast<Fn>(service);
}

struct Paths {
  std::vector<Point2> points;
  std::vector<int32_t> sizes;
};

// Sends a merge request with the values the routines pass, and keeps a copy of the result as
// the routines do.
Paths Merge(const Paths& in, uint8_t flag) {
  // Static, so the lookup by name is paid on the first call only and stays out of later timings.
  static const auto execute = Service<ClipExecuteService>(kServiceClipExecute);
  static const auto cleanup = Service<ResultCleanupService>(kServiceClipCleanup);
  const std::vector<PathParams> params(in.sizes.size(), PathParams{.clip = {0, 1}});
  const ClipParams clip{0, 1, 0, 0, 0};
  void* points = nullptr;
  void* sizes = nullptr;
  int32_t pointCount = 0;
  int32_t pathCount = 0;
  alignas(16) unsigned char block[16] = {};
  execute(&points, &pointCount, &sizes, &pathCount, in.points.data(),
          static_cast<int32_t>(in.points.size()), in.sizes.data(), params.data(),
          static_cast<int32_t>(in.sizes.size()), &clip, 65536.0f, flag, block);
  Paths out;
  if (pointCount <= 0) return out;
  const auto* p = static_cast<const Point2*>(points);
  const auto* s = static_cast<const int32_t*>(sizes);
  // The copy has to come before cleanup, which receives the arrays the pointers lead to.
  out.points.assign(p, p + pointCount);
  out.sizes.assign(s, s + pathCount);
  cleanup(points, sizes);
  return out;
}

void Offset(const Paths& in, float amount) {
  static const auto execute = Service<OffsetExecuteService>(kServiceOffsetExecute);
  static const auto cleanup = Service<ResultCleanupService>(kServiceOffsetCleanup);
  const std::vector<PathParams> params(in.sizes.size(), PathParams{.offset = {0, 0}});
  void* points = nullptr;
  void* sizes = nullptr;
  int32_t pointCount = 0;
  int32_t pathCount = 0;
  // The amount is negated because callers give the inward distance as a positive number.
  execute(&points, &pointCount, &sizes, &pathCount, in.points.data(),
          static_cast<int32_t>(in.points.size()), in.sizes.data(), params.data(),
          static_cast<int32_t>(in.sizes.size()), -static_cast<double>(amount), 2.0, 0.25, 0.0,
          65536.0, 0);
  // The copy is dropped on return; it is made because its cost belongs to the measured work.
  Paths out;
  if (pointCount > 0) {
    const auto* p = static_cast<const Point2*>(points);
    const auto* s = static_cast<const int32_t*>(sizes);
    out.points.assign(p, p + pointCount);
    out.sizes.assign(s, s + pathCount);
  }
  cleanup(points, sizes);
}

// Every ring as a closed path whose last point repeats the first.
Paths ClosedPaths(const Outline& outline) {
  Paths paths;
  for (const Ring& ring : outline.rings) {
    paths.points.insert(paths.points.end(), ring.begin(), ring.end());
    // Rings must not be empty, as front() is read. Rings of 4 and 3 points become 9 points with
    // the sizes 5 and 4.
    paths.points.push_back(ring.front());
    paths.sizes.push_back(static_cast<int32_t>(ring.size()) + 1);
  }
  return paths;
}

}  // namespace

void ReplayTriangleMerge(const std::vector<Point2>& trianglePoints) {
  // Each three points in a row form one path, so 6 points give the sizes 3, 3.
  Paths triangles{trianglePoints, std::vector<int32_t>(trianglePoints.size() / 3, 3)};
  Merge(triangles, 0);
}

void ReplayShrink(const Outline& outline, float amount) {
  Paths closed = ClosedPaths(outline);
  // A single ring skips the merge and goes to the offset as it is.
  if (closed.sizes.size() > 1) closed = Merge(closed, 1);
  Offset(closed, amount);
}

std::vector<Point2> TriangleCornerPoints(const std::vector<Vertex3>& vertices,
                                         const std::vector<int32_t>& triangles) {
  std::vector<Point2> points;
  points.reserve(triangles.size());
  // Corners shared by triangles are repeated on purpose: ReplayTriangleMerge expects three points
  // for each triangle. The indices must lie within `vertices`.
  for (int32_t v : triangles) points.push_back({vertices[v].x, vertices[v].y});
  return points;
}

}  // namespace outline2d::bench
