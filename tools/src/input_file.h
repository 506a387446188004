// Any input file the tool takes, read and parsed by the reader its kind needs.
#pragma once

#include <string>

#include "model.h"
#include "source.h"
#include "svg_reader.h"

namespace outline2d::tool {

// `path` (or standard input for "-") as the tool's input: SVG through the drawing reader with
// `svg`, anything else through the JSON reader (`repair`: degenerate rings are dropped with a
// warning rather than refused). Refuses what cannot be read or parsed, and an input of more
// than `maxMiB` MiB.
Input ReadInput(const std::string& path, const SvgOptions& svg, bool repair,
                size_t maxMiB = kDefaultMaxInputMiB);

}  // namespace outline2d::tool
