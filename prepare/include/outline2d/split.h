// Splits outlines of any size into the calls the library's routines can take. One FillInterior
// call fills at most a few thousand points, and one edge-quad mesh addresses 65 536 vertices;
// the routines keep those limits, and this layer keeps every call within them:
//
//   - each region (an outer boundary with its holes, a map feature) is filled on its own;
//     small ones are packed into one call while they fit and none touches another (the fill is
//     even-odd, so two regions that share an edge must not meet in one call);
//   - a region too large for one call is parted into pieces that each fit and tile the region:
//     no gap, no overlap, and the union of their fills is the region. A ring with no holes is
//     parted along its own diagonals where it can be (adding no point: a star of a million
//     needles parts as easily as a circle); anything else is cut along straight lines, by the
//     polygon library intersecting it with strips.
//
// Plain C++ over the polygon library, like the resolving step beside it (prepare.h).
#pragma once

#include <cstdint>
#include <vector>

#include "outline2d/prepare.h"

namespace outline2d::prepare {

// Rings filled together under even-odd: simple, crossing neither themselves nor one another
// (they may touch at vertices). `feature` says where the region came from (a GeoJSON feature,
// a polygon of a list) and travels with every piece of it.
struct Region {
  std::vector<Ring> rings;
  int32_t feature = 0;
};

// What one call may take.
struct CallCapacity {
  int32_t maxPoints = 6000;  // points of all rings of one call
};

// One call's worth of rings, and the feature of each ring.
struct Batch {
  std::vector<Ring> rings;
  std::vector<int32_t> features;  // one per ring
  // Whether some ring is a part or a piece of a larger one, with edges no region had: a check
  // of the regions for crossings does not cover those.
  bool reshaped = false;
};

// The regions as calls, in order: consecutive regions share a call while their points fit and
// their bounding boxes are apart (neither overlapping nor touching). A region above the
// capacity is first parted into groups of rings whose boxes are apart, and a group that fits
// goes on as a region of its own. A larger group of one ring is parted along diagonals (between
// two of its vertices, inside it, touching no other edge) each leaving at least a quarter of
// its points on either side, when every part can be made to fit so: the parts are rings of its
// own points. Else the group is cut into pieces on the grid prepare.h
// describes (chosen for the region's extent): each piece the polygon library's even-odd fill
// of the group within one cell of the cutting, as rings that each pass a point once and meet
// one another at most at points. Groups and pieces are packed into calls by the same rule as
// regions, each carrying its region's feature. A region that fits is passed on unchanged,
// point for point, except that repeated consecutive points (and a closing repeat of the first)
// are dropped, as are rings left with fewer than 3 points or no area, and regions left empty.
// Throws std::invalid_argument for a capacity below 64 points or a non-finite coordinate.
std::vector<Batch> SplitIntoCalls(const std::vector<Region>& regions, const CallCapacity& capacity);

}  // namespace outline2d::prepare
