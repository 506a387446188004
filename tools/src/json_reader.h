// Reads the JSON inputs: polygons (a list of polygons, each a list of rings of [x, y]; or one
// polygon, a list of rings; or GeoJSON Polygon / MultiPolygon geometry, features and feature
// collections), line lists ({"vertices", "lines"}) and triangle meshes ({"vertices",
// "triangles"}).
#pragma once

#include <optional>
#include <string>

#include "model.h"

namespace outline2d::tool {

// GeoJSON objects (collections, features, geometries) nest at most this deep; deeper files are
// refused.
constexpr int kMaxGeoJsonDepth = 64;

// A degenerate ring (fewer than three distinct points, no area) refuses the file, or, with
// `dropDegenerate`, is left out and counted in a warning.
Input ReadJsonInput(const std::string& text, const std::string& file, bool dropDegenerate = false);

// The two readers ReadJsonInput tries in turn, and that must read every document alike. The
// fast one (simdjson) gives up, refusing nothing, on whatever it does not read exactly as the
// full one would: text that it cannot parse, a layout it would refuse, a key an object
// repeats. The full one (nlohmann) reads or refuses anything, and words every refusal.
std::optional<Input> ReadJsonFast(const std::string& text, const std::string& file,
                                  bool dropDegenerate);
Input ReadJsonFull(const std::string& text, const std::string& file, bool dropDegenerate);

}  // namespace outline2d::tool
