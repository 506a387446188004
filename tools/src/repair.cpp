/*
 * Finds the closed rings that cross or nearly touch, and replaces the polygons they belong to with
 * rings resolved under the even-odd rule. Two searches feed one set of ring numbers: crossings
 * between edges and a grid search for points that are close but not equal. The ring numbers are
 * then widened to whole polygons, collected into groups, and each group is rewritten in one go.
 * Open shapes and uninvolved polygons are copied through in their original order.
 */
#include "repair.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "outline2d/prepare.h"

namespace outline2d::tool {

namespace {

prepare::Ring AsRing(const Shape& shape) {
  prepare::Ring ring;
  ring.reserve(shape.points.size());
  for (const Point2& p : shape.points) ring.push_back({p.x, p.y});
  return ring;
}

// The rings (by index into `rings`) that have a point within `distance` of a different point
// of any ring.
std::set<int32_t> NearlyCoinciding(const std::vector<prepare::Ring>& rings, double distance) {
  std::set<int32_t> involved;
  // Rings without extent give a distance of zero, which cannot serve as a cell size; the negated
  // test also catches NaN.
  if (!(distance > 0)) return involved;
  struct Key {
    int64_t x, y;
    bool operator==(const Key&) const = default;
  };
  struct Hash {
    size_t operator()(const Key& k) const {
      return std::hash<int64_t>()(k.x * 0x9E3779B97F4A7C15ull ^ k.y);
    }
  };
  struct Entry {
    prepare::FloatPoint p;
    int32_t ring;
  };
  // Points are binned into square cells whose side is the distance, so two points closer than that
  // lie in the same cell or in neighbouring ones. Looking at 3 by 3 cells therefore finds each
  // pair without comparing all points with one another.
  std::unordered_map<Key, std::vector<Entry>, Hash> cells;
  const auto cellOf = [distance](double v) {
    return static_cast<int64_t>(std::floor(v / distance));
  };
  for (size_t r = 0; r < rings.size(); ++r) {
    for (const prepare::FloatPoint& p : rings[r]) {
      cells[{cellOf(p.x), cellOf(p.y)}].push_back({p, static_cast<int32_t>(r)});
    }
  }
  for (const auto& [key, entries] : cells) {
    for (const Entry& a : entries) {
      for (int64_t dx = -1; dx <= 1; ++dx) {
        for (int64_t dy = -1; dy <= 1; ++dy) {
          const auto found = cells.find({key.x + dx, key.y + dy});
          if (found == cells.end()) continue;
          for (const Entry& b : found->second) {
            // Exactly equal points are not a defect here: rings may share a vertex.
            if (a.p.x == b.p.x && a.p.y == b.p.y) continue;
            if (std::hypot(double{a.p.x} - b.p.x, double{a.p.y} - b.p.y) < distance) {
              involved.insert(a.ring);
              involved.insert(b.ring);
            }
          }
        }
      }
    }
  }
  return involved;
}

// Resolves the rings together as the closed subpaths of one even-odd element. Each resulting ring
// starts as a copy of `model`, so it keeps that shape's polygon and feature numbers, while points
// and hole flag are set anew. The number of rings may differ from the input.
std::vector<Shape> Resolved(const std::vector<const Shape*>& rings, const Shape& model) {
  prepare::Element element;
  element.fill = prepare::FillRule::kEvenOdd;
  for (const Shape* ring : rings) {
    prepare::Subpath& subpath = element.subpaths.emplace_back();
    subpath.closed = true;
    for (const Point2& p : ring->points) subpath.points.push_back({p.x, p.y});
  }
  std::vector<Shape> out;
  for (const prepare::Ring& ring : prepare::ResolveDrawing({element}, {.tolerance = 1}).rings) {
    Shape shape = model;
    shape.points.clear();
    for (const prepare::FloatPoint& p : ring) shape.points.push_back({p.x, p.y});
    shape.hole = prepare::RingArea(ring) < 0;
    out.push_back(std::move(shape));
  }
  return out;
}

}  // namespace

RepairReport RepairRings(std::vector<Shape>& shapes, bool featuresApart) {
  RepairReport report;
  std::vector<int32_t> closed;  // the closed shapes, as the rings the searches number
  std::vector<prepare::Ring> rings;
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (size_t i = 0; i < shapes.size(); ++i) {
    if (!shapes[i].closed) continue;
    closed.push_back(static_cast<int32_t>(i));
    rings.push_back(AsRing(shapes[i]));
    for (const Point2& p : shapes[i].points) {
      minX = std::min<double>(minX, p.x);
      minY = std::min<double>(minY, p.y);
      maxX = std::max<double>(maxX, p.x);
      maxY = std::max<double>(maxY, p.y);
    }
  }
  if (rings.empty()) return report;
  // Which ring each edge number belongs to.
  std::vector<int32_t> firstEdge;
  int32_t edges = 0;
  // Edges are numbered through all rings in order, one edge per point. Rings of 4 and 3 points
  // give firstEdge {0, 4}: for edge 5 upper_bound stops at the end, so ringOf yields 1, and for
  // edge 3 it yields 0.
  for (const prepare::Ring& ring : rings) {
    firstEdge.push_back(edges);
    edges += static_cast<int32_t>(ring.size());
  }
  const auto ringOf = [&firstEdge](int32_t edge) {
    return static_cast<int32_t>(std::upper_bound(firstEdge.begin(), firstEdge.end(), edge) -
                                firstEdge.begin() - 1);
  };
  size_t total = 0;
  // The limit is SIZE_MAX because every crossing is needed to find every ring involved.
  const auto crossings = prepare::FindCrossings(rings, SIZE_MAX, total);
  std::set<int32_t> involved =
      NearlyCoinciding(rings, std::max(maxX - minX, maxY - minY) * kNearDistance);
  const auto groupOf = [&](int32_t ring) {
    // Ring numbers count closed shapes only; `closed` leads back to the index in `shapes`.
    const Shape& shape = shapes[closed[ring]];
    return featuresApart ? shape.feature : 0;
  };
  for (const prepare::Crossing& c : crossings) {
    const int32_t a = ringOf(c.first), b = ringOf(c.second);
    if (groupOf(a) != groupOf(b)) {
      report.regionsOverlap = true;  // features apart do not mend each other
      continue;
    }
    involved.insert(a);
    involved.insert(b);
  }
  if (involved.empty()) return report;

  // Every ring of a polygon involved is rewritten with the rest of its group.
  std::set<int32_t> polygons;
  // A ring can be involved alone, but its polygon's other rings must go with it, or the even-odd
  // rule would be applied to only part of the polygon.
  for (int32_t ring : involved) polygons.insert(shapes[closed[ring]].polygon);
  std::map<int32_t, std::vector<const Shape*>> groups;  // by feature, or one group
  for (const Shape& shape : shapes) {
    if (shape.closed && polygons.contains(shape.polygon)) {
      // The groups point into `shapes`, so it must stay untouched until all groups have been
      // resolved.
      groups[featuresApart ? shape.feature : 0].push_back(&shape);
      ++report.repairedRings;
    }
  }
  std::vector<Shape> out;
  std::set<int32_t> done;
  for (const Shape& shape : shapes) {
    if (!(shape.closed && polygons.contains(shape.polygon))) {
      out.push_back(shape);
      continue;
    }
    const int32_t group = featuresApart ? shape.feature : 0;
    // The first shape of a group puts the whole rewritten group in its place, and the later ones
    // are skipped. With A and C in one group, the shapes A, B, C become the rings of A and C, then
    // B.
    if (!done.insert(group).second) continue;
    for (Shape& ring : Resolved(groups[group], shape)) out.push_back(std::move(ring));
  }
  report.repairedRegions = static_cast<int32_t>(featuresApart ? groups.size() : polygons.size());
  shapes = std::move(out);
  return report;
}

}  // namespace outline2d::tool
