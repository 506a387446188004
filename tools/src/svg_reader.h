// Reads outlines from SVG: polygon, polyline, rect, circle, ellipse, line and path elements,
// inside svg, g, a and switch containers, with their transforms. Curves and arcs are flattened
// within `tolerance`. SVG's y axis points down; the outlines are read with y up, so that every
// picture and mesh looks the way the drawing does.
#pragma once

#include <string>

#include "model.h"

namespace outline2d::tool {

Input ReadSvgInput(const std::string& text, const std::string& file, double tolerance);

}  // namespace outline2d::tool
