// Whether a filled element's rings can be handed on as they are.
#pragma once

#include <vector>

#include "outline2d/prepare.h"

namespace outline2d::prepare {

// True when `rings` under `rule` are already what the resolved drawing would say: every ring
// has at least three points and an area; no edges cross or overlap; no vertex lies on an edge
// it does not end; no two vertices lie nearer than `tolerance` (a repeated vertex among them);
// and, under the nonzero rule, every point is painted exactly where even-odd paints it. One
// sweep over the edges decides it, in about n log n.
bool PaintsAsGiven(const std::vector<Ring>& rings, FillRule rule, double tolerance);

}  // namespace outline2d::prepare
