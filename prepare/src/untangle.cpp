// The polygon library rounds the points where edges cross onto the grid and decides the order
// of edges at rounded positions, so now and then it misses two edges that cross within a step
// or two of a vertex. Another union of its own output misses them again; one in which the
// crossing is a vertex of both edges does not.
#include "untangle.h"

#include <algorithm>

#include "grid.h"

namespace outline2d::prepare {

ClipperLib::Paths WithCrossingPoints(const std::vector<Ring>& rings,
                                     const std::vector<Crossing>& crossings, double scale) {
  size_t edges = 0;
  for (const Ring& ring : rings) edges += ring.size();
  std::vector<std::vector<ClipperLib::IntPoint>> added(edges);
  for (const Crossing& crossing : crossings) {
    const ClipperLib::IntPoint at = ToGrid({crossing.at.x, crossing.at.y}, scale);
    added[crossing.first].push_back(at);
    added[crossing.second].push_back(at);
  }
  ClipperLib::Paths paths;
  size_t edge = 0;
  for (const Ring& ring : rings) {
    ClipperLib::Path& path = paths.emplace_back();
    for (size_t i = 0; i < ring.size(); ++i, ++edge) {
      const ClipperLib::IntPoint a = ToGrid({ring[i].x, ring[i].y}, scale);
      const ClipperLib::IntPoint b =
          ToGrid({ring[(i + 1) % ring.size()].x, ring[(i + 1) % ring.size()].y}, scale);
      path.push_back(a);
      // Along the edge: by the projection onto its direction.
      const auto along = [&](const ClipperLib::IntPoint& p) {
        return static_cast<double>(p.X - a.X) * static_cast<double>(b.X - a.X) +
               static_cast<double>(p.Y - a.Y) * static_cast<double>(b.Y - a.Y);
      };
      std::vector<ClipperLib::IntPoint>& more = added[edge];
      std::sort(more.begin(), more.end(),
                [&](const auto& p, const auto& q) { return along(p) < along(q); });
      for (const ClipperLib::IntPoint& p : more) {
        if (p != path.back() && p != b) path.push_back(p);
      }
    }
  }
  return paths;
}

}  // namespace outline2d::prepare
