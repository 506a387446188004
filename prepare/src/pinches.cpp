// The polygon library can split such rings itself (its strictly simple mode), but it compares
// every vertex of a ring with every other and can leave split rings running along one another;
// one walk with a hash of the vertices on the way does it in linear time.
#include "pinches.h"

#include <bit>
#include <cstdint>
#include <unordered_map>

namespace outline2d::prepare {

void SplitAtPinches(const Ring& ring, std::vector<Ring>& out) {
  const auto key = [](FloatPoint p) {
    return uint64_t{std::bit_cast<uint32_t>(p.x)} << 32 | std::bit_cast<uint32_t>(p.y);
  };
  // The walk so far, less the loops already cut off, and where on it each vertex stands.
  Ring walk;
  std::unordered_map<uint64_t, size_t> at;
  for (const FloatPoint& p : ring) {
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

}  // namespace outline2d::prepare
