// Repairs the rings of polygon files that the even-odd fill would get wrong: rings that cross
// or overlap one another (or themselves), and points that nearly coincide. The polygons
// involved are rewritten into simple rings by the drawing layer under the file's rule; every
// other ring is kept exactly as read.
#pragma once

#include <string>
#include <vector>

#include "model.h"

namespace outline2d::tool {

struct RepairReport {
  int32_t repairedRings = 0;    // rings of the input that were rewritten
  int32_t repairedRegions = 0;  // polygons (ring lists) or features (GeoJSON) they belong to
  bool regionsOverlap = false;  // GeoJSON features that still cross one another
  // No two rings of one group (a feature, when features are apart; else all the rings) cross or
  // overlap: the search found none among the rings kept, and every group rewritten came out
  // simple. Whole groups filled apart from one another then meet no crossing.
  bool groupsSimple = false;
};

// Points closer than this fraction of the rings' larger side, but not equal, count as nearly
// coinciding: a few steps of the grid the drawing layer rewrites them on, where they merge.
constexpr double kNearDistance = 1.0 / (1 << 22);

// A ring list is even-odd across the whole list: the polygons involved are rewritten together.
// GeoJSON features are apart: each feature involved is rewritten on its own (even-odd among its
// own rings), and features that cross each other are reported, not merged.
RepairReport RepairRings(std::vector<Shape>& shapes, bool featuresApart);

}  // namespace outline2d::tool
