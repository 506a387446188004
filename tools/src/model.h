// The data the tool carries from the readers through the pipeline to the writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outline2d/host.h"
#include "outline2d/prepare.h"

namespace outline2d::tool {

using outline2d::host::OutlineBounds;
using outline2d::host::OutlineEdge;
using outline2d::host::Point2;
using outline2d::host::Vertex3;

// One outline read from a polygon or SVG file: its points in walking order, without a closing
// repeat of the first point.
struct Shape {
  std::vector<Point2> points;
  bool closed = true;
  // Where the ring comes from in a polygon file: the polygon it belongs to (numbered across
  // the file), whether it is one of that polygon's holes, and its GeoJSON feature (else the
  // polygon's number).
  int32_t polygon = 0;
  bool hole = false;
  int32_t feature = 0;
};

// kOutlines: rings and chains filled under one even-odd rule (polygon files); kDrawing: the
// elements of a drawing, each with its own fill rule and stroke, resolved before the edge model.
enum class InputKind { kOutlines, kDrawing, kLines, kTriangles };

// The most points an input may bring into the pipeline (about 16.8 million): past it the
// pipeline's memory (several hundred bytes a point) outgrows most machines, so a larger input
// is refused before any step that costs more than reading it.
constexpr int64_t kMaxInputPoints = int64_t{1} << 24;

// A checked input: every coordinate is finite, every index names a vertex.
struct Input {
  std::string name;  // the file as the user named it, for messages
  InputKind kind = InputKind::kOutlines;
  std::vector<Shape> shapes;      // kOutlines
  std::vector<Vertex3> vertices;  // kLines, kTriangles
  std::vector<int32_t> indices;   // kLines: two per line; kTriangles: three per triangle
  bool features = false;  // kOutlines: GeoJSON features, each to be filled apart from the others
  std::vector<prepare::Element> elements;  // kDrawing
  double tolerance = 0;                    // kDrawing: the flattening tolerance it was read with
  std::vector<std::string> warnings;       // from reading, one line each, naming the input
};

// The outline edge model as it travels between the stages.
struct EdgeModel {
  std::vector<Vertex3> vertices;
  std::vector<OutlineEdge> edges;
  std::vector<int32_t> shapeStarts;  // one entry per shape, no terminator
  std::vector<uint8_t> shapeClosed;  // 1 closed loop, 0 open chain

  int32_t shapeCount() const { return static_cast<int32_t>(shapeStarts.size()); }
  int32_t shapeEnd(int32_t shape) const {
    return shape + 1 < shapeCount() ? shapeStarts[shape + 1] : static_cast<int32_t>(edges.size());
  }
};

}  // namespace outline2d::tool
