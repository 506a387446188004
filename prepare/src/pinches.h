// Splitting rings where they pinch.
#pragma once

#include <vector>

#include "outline2d/prepare.h"

namespace outline2d::prepare {

// Splits `ring` at every vertex it passes more than once into loops that pass each vertex
// once, appending them to `out`. The loops wind around every point as often as the ring did,
// so they paint what it painted; a ring with no repeated vertex comes out as it went in.
void SplitAtPinches(const Ring& ring, std::vector<Ring>& out);

}  // namespace outline2d::prepare
