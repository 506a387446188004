#include "edge_sweep.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <memory_resource>
#include <set>
#include <utility>

namespace outline2d::prepare {

namespace {

// A vertex, as the sweep line meets it: the start of edge `edge`, the end of the one before; its
// point as a number that sorts by x and then by y.
struct Vertex {
  uint64_t point;
  int32_t edge;
};

// A float as a number in the same order (zero of either sign as one).
uint32_t Ordered(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value + 0.0f);
  return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

float Unordered(uint32_t ordered) {
  return std::bit_cast<float>(ordered & 0x80000000u ? ordered & 0x7fffffffu : ~ordered);
}

class Sweep {
 public:
  Sweep(const std::vector<Segment>& segments,
        const std::function<Neighbours(int32_t, int32_t)>& neighbours,
        const std::function<bool(int32_t, int, int)>& atRing)
      : neighbours_(neighbours),
        atRing_(atRing),
        edges_(segments.size()),
        previous_(segments.size()),
        line_(Below{this}, &pool_),
        at_(segments.size()),
        on_(segments.size(), 0),
        winding_(segments.size(), 0),
        count_(segments.size(), 0) {
    int32_t rings = 0;
    for (size_t first = 0, end = 0; first < segments.size(); first = end) {
      // The edge before a ring's first is its last.
      while (end < segments.size() && segments[end].ring == segments[first].ring) ++end;
      for (size_t e = first; e < end; ++e) {
        previous_[e] = static_cast<int32_t>(e == first ? end - 1 : e - 1);
      }
    }
    vertices_.reserve(segments.size());
    for (size_t e = 0; e < segments.size(); ++e) {
      const Segment& s = segments[e];
      rings = std::max(rings, s.ring + 1);
      const float ax = static_cast<float>(s.ax), ay = static_cast<float>(s.ay);
      const float bx = static_cast<float>(s.bx), by = static_cast<float>(s.by);
      const bool forward = ax != bx ? ax < bx : ay < by;
      edges_[e] = forward ? Edge{ax, ay, bx, by, s.ring, 1, s.empty()}
                          : Edge{bx, by, ax, ay, s.ring, -1, s.empty()};
      vertices_.push_back({uint64_t{Ordered(ax)} << 32 | Ordered(ay), static_cast<int32_t>(e)});
    }
    seen_.assign(static_cast<size_t>(rings), 0);
    std::sort(vertices_.begin(), vertices_.end(),
              [](const Vertex& a, const Vertex& b) { return a.point < b.point; });
  }

  bool run() {
    std::vector<int32_t> starting;
    for (size_t i = 0; i < vertices_.size();) {
      // Every vertex at this point: the edges that end here leave before those that start here
      // join, so that the edges on the line pass the point in a known order.
      const uint64_t point = vertices_[i].point;
      const float x = Unordered(static_cast<uint32_t>(point >> 32));
      const float y = Unordered(static_cast<uint32_t>(point));
      starting.clear();
      for (; i < vertices_.size() && vertices_[i].point == point; ++i) {
        for (const int32_t e : {vertices_[i].edge, previous_[vertices_[i].edge]}) {
          if (edges_[e].empty) continue;
          if (edges_[e].lx == x && edges_[e].ly == y) {
            starting.push_back(e);
          } else if (on_[e]) {
            drop(e);
            if (!settle()) return false;
          }
        }
      }
      // From the lowest up, so that each edge's neighbour below stays below it at this point.
      std::sort(starting.begin(), starting.end(), [this, x, y](int32_t a, int32_t b) {
        return OrientationSign(x, y, edges_[a].rx, edges_[a].ry, edges_[b].rx, edges_[b].ry) > 0;
      });
      for (const int32_t e : starting) {
        if (!join(e) || !settle()) return false;
      }
    }
    return true;
  }

 private:
  struct Edge {
    float lx = 0, ly = 0, rx = 0, ry = 0;  // its left end, then its right end
    int32_t ring = 0;
    int8_t way = 0;  // +1 when it runs left to right
    bool empty = true;
  };

  // Whether one edge lies below another on the line. Only an edge joining the sweep is ever
  // compared, with those on the line: where it starts against them, or, when it starts on one
  // of them, where it goes.
  struct Below {
    const Sweep* sweep;
    bool operator()(int32_t a, int32_t b) const {
      return a == sweep->joining_ ? sweep->side(a, b) < 0 : sweep->side(b, a) > 0;
    }
  };

  // Where a joining edge lies against one on the line: +1 above, -1 below, 0 along it.
  int side(int32_t joining, int32_t on) const {
    const Edge& s = edges_[joining];
    const Edge& t = edges_[on];
    const int start = OrientationSign(t.lx, t.ly, t.rx, t.ry, s.lx, s.ly);
    return start != 0 ? start : OrientationSign(t.lx, t.ly, t.rx, t.ry, s.rx, s.ry);
  }

  bool join(int32_t e) {
    joining_ = e;
    const auto it = line_.insert(e);
    joining_ = -1;
    at_[e] = it;
    on_[e] = 1;
    int winding = 0, count = 0;  // of the edges below it
    if (it != line_.begin()) {
      const int32_t below = *std::prev(it);
      winding = winding_[below];
      count = count_[below];
      pending_.emplace_back(below, e);
    }
    if (const auto above = std::next(it); above != line_.end()) pending_.emplace_back(e, *above);
    winding_[e] = winding + edges_[e].way;
    count_[e] = count + 1;
    const int32_t ring = edges_[e].ring;
    if (atRing_ && !seen_[ring]) {
      seen_[ring] = 1;
      if (!atRing_(ring, winding, count)) return false;
    }
    return true;
  }

  void drop(int32_t e) {
    const auto after = line_.erase(at_[e]);
    on_[e] = 0;
    if (after != line_.begin() && after != line_.end()) {
      pending_.emplace_back(*std::prev(after), *after);
    }
  }

  // Hands every pair that has come next to each other to `neighbours_`, and the pairs that come
  // next to each other as edges are dropped.
  bool settle() {
    while (!pending_.empty()) {
      const auto [a, b] = pending_.back();
      pending_.pop_back();
      if (!on_[a] || !on_[b]) continue;
      switch (neighbours_(a, b)) {
        case Neighbours::kApart:
          break;
        case Neighbours::kDrop:
          drop(a);
          drop(b);
          break;
        case Neighbours::kStop:
          pending_.clear();
          return false;
      }
    }
    return true;
  }

  const std::function<Neighbours(int32_t, int32_t)>& neighbours_;
  const std::function<bool(int32_t, int, int)>& atRing_;
  std::vector<Edge> edges_;
  std::vector<int32_t> previous_;  // the edge before each in its ring
  std::vector<Vertex> vertices_;
  std::pmr::unsynchronized_pool_resource pool_;  // the line's nodes, reused as edges leave
  std::pmr::multiset<int32_t, Below> line_;      // the edges on the line, from the lowest up
  int32_t joining_ = -1;
  std::vector<std::pmr::multiset<int32_t, Below>::iterator> at_;
  std::vector<char> on_;
  std::vector<int> winding_, count_;  // of the edges below the space just above each edge
  std::vector<char> seen_;            // rings that have joined
  std::vector<std::pair<int32_t, int32_t>> pending_;
};

}  // namespace

bool SweepEdges(const std::vector<Segment>& segments,
                const std::function<Neighbours(int32_t, int32_t)>& neighbours,
                const std::function<bool(int32_t, int, int)>& atRing) {
  return Sweep(segments, neighbours, atRing).run();
}

}  // namespace outline2d::prepare
