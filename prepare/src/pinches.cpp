/*
 * Splits float rings by keying each point on the exact bits of both coordinates.
 */
#include "pinches.h"

#include <bit>

namespace outline2d::prepare {

void SplitAtPinches(const Ring& ring, std::vector<Ring>& out) {
  SplitAtPinches(ring, out, [](FloatPoint p) {
    return uint64_t{std::bit_cast<uint32_t>(p.x)} << 32 | std::bit_cast<uint32_t>(p.y);
  });
}

}  // namespace outline2d::prepare
