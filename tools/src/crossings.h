// Finds edges of closed outlines that cross or overlap each other. The fill floods the inside
// of the outlines under the even-odd rule; a crossing lets it leak, and parts of the fill go
// missing.
#pragma once

#include <cstdint>
#include <vector>

#include "model.h"

namespace outline2d::tool {

struct Crossing {
  int32_t first = 0;     // edge index in the model
  int32_t second = 0;    // edge index in the model, above `first`
  bool overlap = false;  // collinear edges that share a stretch, rather than a crossing
  Point2 at{};           // a point the two edges share
};

// The crossings among edges [0, edgeCount) of `model`, in order of their first edge, then of
// the second; at most `limit` of them, and `total` is set to how many there are.
std::vector<Crossing> FindCrossings(const EdgeModel& model, int32_t edgeCount, size_t limit,
                                    size_t& total);

}  // namespace outline2d::tool
