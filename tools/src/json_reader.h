// Reads the JSON inputs: polygons (a list of polygons, each a list of rings of [x, y]; or one
// polygon, a list of rings; or GeoJSON Polygon / MultiPolygon geometry, features and feature
// collections), line lists ({"vertices", "lines"}) and triangle meshes ({"vertices",
// "triangles"}).
#pragma once

#include <string>

#include "model.h"

namespace outline2d::tool {

// A degenerate ring (fewer than three distinct points, no area) refuses the file, or, with
// `dropDegenerate`, is left out and counted in a warning.
Input ReadJsonInput(const std::string& text, const std::string& file, bool dropDegenerate = false);

}  // namespace outline2d::tool
