// The picture of a pipeline result: the fill triangles, the edge quads and the outline edges in
// distinct colours, holes left open, and optionally the outline vertices' numbers.
#pragma once

#include <string>

#include "pipeline.h"

namespace outline2d::tool {

struct PictureOptions {
  bool vertexNumbers = false;
  std::string title;  // shown under the picture; empty for none
};

std::string DrawSvgPicture(const PipelineResult& result, const PictureOptions& options);

// Renders SVG text as PNG with rsvg-convert (Debian's librsvg2-bin). Refuses, naming `output`,
// when the converter is missing or fails.
std::string RenderPng(const std::string& svg, const std::string& output);

}  // namespace outline2d::tool
