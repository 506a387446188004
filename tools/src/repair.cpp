#include "repair.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "flat_table.h"
#include "outline2d/prepare.h"

namespace outline2d::tool {

namespace {

prepare::Ring AsRing(const Shape& shape) {
  prepare::Ring ring;
  ring.reserve(shape.points.size());
  for (const Point2& p : shape.points) ring.push_back({p.x, p.y});
  return ring;
}

// Sorts items by a 64-bit key, stably, 11 bits at a time from the lowest: a few passes over the
// items where a comparison sort takes a dozen. Bits that every key shares take no pass.
template <typename T, typename Key>
void RadixSort(std::vector<T>& items, const Key& key) {
  constexpr int kBits = 11;
  uint64_t any = 0, every = ~uint64_t{0};
  for (const T& item : items) {
    any |= key(item);
    every &= key(item);
  }
  const uint64_t varying = any ^ every;
  std::vector<T> sorted(items.size());
  std::vector<size_t> first(size_t{1} << kBits);
  for (int shift = 0; shift < 64; shift += kBits) {
    const uint64_t mask = (uint64_t{1} << kBits) - 1;
    if ((varying >> shift & mask) == 0) continue;
    std::fill(first.begin(), first.end(), 0);
    for (const T& item : items) ++first[key(item) >> shift & mask];
    size_t at = 0;
    for (size_t& count : first) at += std::exchange(count, at);
    for (const T& item : items) sorted[first[key(item) >> shift & mask]++] = item;
    items.swap(sorted);
  }
}

// Marks the rings (by index into `rings`) that have a point within `distance` of a different
// point of any ring. Points are binned in cells of that size, so that such a pair always lies
// in one cell or two neighbouring ones; sorted by cell, each pair of neighbouring cells is
// met once, from the one that comes first.
void MarkNearlyCoinciding(const std::vector<prepare::Ring>& rings, double distance,
                          std::vector<char>& involved) {
  if (!(distance > 0)) return;
  // Cells counted from the lowest point: the rings' extent is 2^22 distances, so a cell's
  // column and row each fit in 32 bits, and the two make one key.
  double lowX = INFINITY, lowY = INFINITY;
  size_t points = 0;
  for (const prepare::Ring& ring : rings) {
    points += ring.size();
    for (const prepare::FloatPoint& p : ring) {
      lowX = std::min<double>(lowX, p.x);
      lowY = std::min<double>(lowY, p.y);
    }
  }
  const auto cellOf = [distance](double offset) {
    return static_cast<uint64_t>(std::clamp(std::floor(offset / distance), 0.0, 0x1p31));
  };
  const auto key = [](uint64_t column, uint64_t row) { return column << 32 | row; };
  struct Entry {
    uint64_t cell;  // column, row
    int32_t ring, point;
  };
  std::vector<Entry> entries;
  entries.reserve(points);
  for (size_t r = 0; r < rings.size(); ++r) {
    for (size_t i = 0; i < rings[r].size(); ++i) {
      const prepare::FloatPoint& p = rings[r][i];
      entries.push_back({key(cellOf(p.x - lowX), cellOf(p.y - lowY)), static_cast<int32_t>(r),
                         static_cast<int32_t>(i)});
    }
  }
  RadixSort(entries, [](const Entry& e) { return e.cell; });
  const auto test = [&](const Entry& a, const Entry& b) {
    const prepare::FloatPoint p = rings[a.ring][a.point], q = rings[b.ring][b.point];
    if (p.x == q.x && p.y == q.y) return;
    if (std::hypot(double{p.x} - q.x, double{p.y} - q.y) < distance) {
      involved[a.ring] = 1;
      involved[b.ring] = 1;
    }
  };
  // The first entry of the next column at or above the cell below the current one.
  size_t nextColumn = 0;
  for (size_t begin = 0, end = 0; begin < entries.size(); begin = end) {
    const uint64_t cell = entries[begin].cell, column = cell >> 32, row = cell & 0xFFFFFFFF;
    while (end < entries.size() && entries[end].cell == cell) ++end;
    // The cell itself, then the one above it, then the three of the next column.
    size_t last = end;
    while (last < entries.size() && entries[last].cell == cell + 1) ++last;
    for (size_t i = begin; i < end; ++i) {
      for (size_t j = i + 1; j < last; ++j) test(entries[i], entries[j]);
    }
    const uint64_t below = key(column + 1, row > 0 ? row - 1 : 0), past = key(column + 1, row + 2);
    while (nextColumn < entries.size() && entries[nextColumn].cell < below) ++nextColumn;
    for (size_t j = nextColumn; j < entries.size() && entries[j].cell < past; ++j) {
      for (size_t i = begin; i < end; ++i) test(entries[i], entries[j]);
    }
  }
}

// Whether an edge of one group is also an edge of another, end for end: then the two overlap.
// Neighbouring features of a map share their borders so, point for point.
bool AnEdgeSharedAcrossGroups(const std::vector<prepare::Ring>& rings,
                              const std::vector<int32_t>& groupOfRing) {
  struct Edge {
    uint64_t from, to;  // the ends' positions, the lower first
    bool operator==(const Edge&) const = default;
  };
  struct EdgeHash {
    uint64_t operator()(const Edge& e) const { return MixHash()(e.from ^ MixHash()(e.to)); }
  };
  size_t edges = 0;
  for (const prepare::Ring& ring : rings) edges += ring.size();
  FlatTable<Edge, int32_t, EdgeHash> groupOfEdge(edges);
  for (size_t r = 0; r < rings.size(); ++r) {
    const prepare::Ring& ring = rings[r];
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
      const uint64_t a = PositionKey(ring[j].x, ring[j].y), b = PositionKey(ring[i].x, ring[i].y);
      if (a == b) continue;  // of no length: it overlaps nothing
      const auto [group, added] =
          groupOfEdge.insert({std::min(a, b), std::max(a, b)}, groupOfRing[r]);
      if (!added && *group != groupOfRing[r]) return true;
    }
  }
  return false;
}

// The rings of a group rewritten as simple rings, each carrying `origin`'s polygon and feature;
// `simple` false when the rewrite left edges crossing.
std::vector<Shape> Resolved(const std::vector<const Shape*>& rings, const Shape& origin,
                            bool& simple) {
  prepare::Element element;
  element.fill = prepare::FillRule::kEvenOdd;
  for (const Shape* ring : rings) {
    prepare::Subpath& subpath = element.subpaths.emplace_back();
    subpath.closed = true;
    subpath.points.reserve(ring->points.size());
    for (const Point2& p : ring->points) subpath.points.push_back({p.x, p.y});
  }
  const prepare::Resolved resolved = prepare::ResolveDrawing({element}, {.tolerance = 1});
  simple = resolved.crossingsLeft == 0;
  std::vector<Shape> out;
  for (const prepare::Ring& ring : resolved.rings) {
    Shape& shape = out.emplace_back();
    shape.closed = origin.closed;
    shape.polygon = origin.polygon;
    shape.feature = origin.feature;
    shape.points.reserve(ring.size());
    for (const prepare::FloatPoint& p : ring) shape.points.push_back({p.x, p.y});
    shape.hole = prepare::RingArea(ring) < 0;
  }
  return out;
}

}  // namespace

RepairReport RepairRings(std::vector<Shape>& shapes, bool featuresApart) {
  RepairReport report;
  // The group a ring is repaired and searched with: its feature, or one for a ring list.
  const auto groupOf = [featuresApart](const Shape& shape) {
    return featuresApart ? shape.feature : 0;
  };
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
  std::vector<int32_t> groupOfRing;
  for (const int32_t shape : closed) groupOfRing.push_back(groupOf(shapes[shape]));
  std::vector<char> involved(rings.size(), 0);
  // The rings of both edges of every crossing within a group. `numbers` maps the rings searched
  // to those of `rings`.
  const auto markCrossings = [&](const std::vector<prepare::Ring>& searched,
                                 const std::vector<int32_t>* numbers) {
    std::vector<int32_t> firstEdge;  // of each ring searched
    int32_t edges = 0;
    for (const prepare::Ring& ring : searched) {
      firstEdge.push_back(edges);
      edges += static_cast<int32_t>(ring.size());
    }
    const auto ringOf = [&](int32_t edge) {
      const auto r = static_cast<int32_t>(
          std::upper_bound(firstEdge.begin(), firstEdge.end(), edge) - firstEdge.begin() - 1);
      return numbers ? (*numbers)[r] : r;
    };
    size_t total = 0;
    for (const prepare::Crossing& c : prepare::FindCrossings(searched, SIZE_MAX, total)) {
      const int32_t a = ringOf(c.first), b = ringOf(c.second);
      if (groupOfRing[a] != groupOfRing[b]) {
        report.regionsOverlap = true;  // features apart do not mend each other
        continue;
      }
      involved[a] = 1;
      involved[b] = 1;
    }
  };
  MarkNearlyCoinciding(rings, std::max(maxX - minX, maxY - minY) * kNearDistance, involved);
  // Features that share an edge overlap: then only the crossings within each matter, and a
  // search of each feature finds those without meeting every pair along the shared borders.
  if (featuresApart && AnEdgeSharedAcrossGroups(rings, groupOfRing)) {
    report.regionsOverlap = true;
    std::map<int32_t, std::pair<std::vector<prepare::Ring>, std::vector<int32_t>>> byGroup;
    for (size_t r = 0; r < rings.size(); ++r) {
      auto& [groupRings, numbers] = byGroup[groupOfRing[r]];
      groupRings.push_back(std::move(rings[r]));  // not needed after this
      numbers.push_back(static_cast<int32_t>(r));
    }
    for (const auto& [group, searched] : byGroup) markCrossings(searched.first, &searched.second);
  } else {
    markCrossings(rings, nullptr);
  }

  // Every ring of a polygon involved is rewritten with the rest of its group.
  std::set<int32_t> polygons;
  for (size_t ring = 0; ring < rings.size(); ++ring) {
    if (involved[ring]) polygons.insert(shapes[closed[ring]].polygon);
  }
  // Every crossing within a group involves its rings, so the groups are simple as they are.
  report.groupsSimple = true;
  if (polygons.empty()) return report;
  std::map<int32_t, std::vector<const Shape*>> groups;  // by feature, or one group
  for (const Shape& shape : shapes) {
    if (shape.closed && polygons.contains(shape.polygon)) {
      groups[groupOf(shape)].push_back(&shape);
      ++report.repairedRings;
    }
  }
  // The rings kept move on as they are; the groups' rings stay in place until rewritten.
  std::vector<Shape> out;
  std::vector<char> rewritten;  // of each shape of `out`
  std::set<int32_t> done;
  std::set<int32_t> keptBeside;  // groups rewritten with rings kept as they are beside them
  for (Shape& shape : shapes) {
    const int32_t group = groupOf(shape);
    if (!(shape.closed && polygons.contains(shape.polygon))) {
      if (shape.closed && groups.contains(group)) keptBeside.insert(group);
      out.push_back(std::move(shape));
      rewritten.push_back(0);
      continue;
    }
    if (!done.insert(group).second) continue;
    bool simple = false;
    for (Shape& ring : Resolved(groups[group], shape, simple)) {
      out.push_back(std::move(ring));
      rewritten.push_back(1);
    }
    report.groupsSimple = report.groupsSimple && simple;
  }
  report.repairedRegions = static_cast<int32_t>(featuresApart ? groups.size() : polygons.size());
  shapes = std::move(out);
  // A rewritten ring may still meet a kept one of its group: the new points lie on the drawing
  // layer's grid, a little off the old ones. A ring list is one group, which only the check of
  // each call tells then.
  if (!featuresApart && !keptBeside.empty()) report.groupsSimple = false;
  // The kept rings met no other kept ring, so only the rewritten ones and the kept ones whose
  // boxes meet theirs are searched.
  if (report.groupsSimple && !keptBeside.empty()) {
    struct Box {
      float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
      bool meets(const Box& o) const {
        return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1;
      }
    };
    const auto boxOf = [](const Shape& shape) {
      Box box;
      for (const Point2& p : shape.points) {
        box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x),
               std::max(box.y1, p.y)};
      }
      return box;
    };
    std::map<int32_t, std::vector<Box>> rewrittenBoxes;
    for (size_t i = 0; i < shapes.size(); ++i) {
      if (rewritten[i]) rewrittenBoxes[groupOf(shapes[i])].push_back(boxOf(shapes[i]));
    }
    std::map<int32_t, std::vector<prepare::Ring>> searched;
    for (size_t i = 0; i < shapes.size(); ++i) {
      const Shape& shape = shapes[i];
      const int32_t group = groupOf(shape);
      if (!shape.closed || !keptBeside.contains(group)) continue;
      const Box box = boxOf(shape);
      const std::vector<Box>& near = rewrittenBoxes[group];
      if (rewritten[i] ||
          std::any_of(near.begin(), near.end(), [&box](const Box& b) { return b.meets(box); })) {
        searched[group].push_back(AsRing(shape));
      }
    }
    for (const auto& [group, groupRings] : searched) {
      size_t left = 0;
      prepare::FindCrossings(groupRings, 0, left);
      report.groupsSimple = report.groupsSimple && left == 0;
    }
  }
  return report;
}

}  // namespace outline2d::tool
