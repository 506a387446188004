// Reads a drawing from SVG: what each element paints (its fill under its own fill rule, its
// stroke), through groups, nested svg viewports, use references to elements and symbols, and
// switch, with transforms from attributes and style. Curves and arcs are flattened within the
// tolerance. SVG's y axis points down; the drawing is read with y up, so that every picture and
// mesh looks the way the drawing does. Coordinates are the root element's user units.
#pragma once

#include <optional>
#include <string>

#include "model.h"

namespace outline2d::tool {

struct SvgOptions {
  // How far flattened curves may stray from the curve, in output units; none: 1/4000 of the
  // larger side of the drawing's bounds.
  std::optional<double> tolerance;
  bool strokes = true;  // false: fills only, strokes are left out
  // Refuse the file at the first piece that cannot be drawn, instead of skipping it with a
  // warning.
  bool strict = false;
};

// The fraction of the drawing's larger side that the default tolerance is.
constexpr double kRelativeTolerance = 1.0 / 4000;

// The deepest nesting of elements (groups, viewports, use references) the reader follows.
constexpr int kMaxSvgDepth = 256;
// The most elements a drawing may paint, counting each use of a referenced element.
constexpr int64_t kMaxSvgElements = 1000000;

Input ReadSvgInput(const std::string& text, const std::string& file, const SvgOptions& options);

}  // namespace outline2d::tool
