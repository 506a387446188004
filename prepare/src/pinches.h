// Splitting rings where they pinch. The polygon library can split such rings itself (its
// strictly simple mode), but it compares every vertex of a ring with every other and can leave
// split rings running along one another; one walk with a hash of the vertices on the way does
// it in linear time.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "outline2d/prepare.h"

namespace outline2d::prepare {

// Splits `ring` at every vertex it passes more than once into loops that pass each vertex
// once, appending them to `out`. The loops wind around every point as often as the ring did,
// so they paint what it painted; a ring with no repeated vertex comes out as it went in.
// `key` maps a point to 64 bits that are equal for equal points only.
template <typename Path, typename Key>
void SplitAtPinches(const Path& ring, std::vector<Path>& out, const Key& key) {
  // The walk so far, less the loops already cut off, and where on it each vertex stands.
  Path walk;
  walk.reserve(ring.size());
  std::unordered_map<uint64_t, size_t> at;
  at.reserve(ring.size());
  for (const auto& p : ring) {
    const auto [found, fresh] = at.try_emplace(key(p), walk.size());
    if (fresh) {
      walk.push_back(p);
      continue;
    }
    // Back at an earlier vertex: the stretch since then is a loop of its own.
    const size_t start = found->second;
    out.emplace_back(walk.begin() + static_cast<ptrdiff_t>(start), walk.end());
    for (size_t i = start + 1; i < walk.size(); ++i) at.erase(key(walk[i]));
    walk.resize(start + 1);
  }
  out.push_back(std::move(walk));
}

// The same for float rings.
void SplitAtPinches(const Ring& ring, std::vector<Ring>& out);

}  // namespace outline2d::prepare
