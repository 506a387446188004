// The tool's input readers on arbitrary text: polygon JSON, GeoJSON, line lists and triangle
// meshes, SVG documents and path data. A reader either returns a checked input (every
// coordinate finite, every index naming a vertex) or refuses with a one-line message. A
// drawing is also resolved into rings, which must be finite and simple.
#include <cmath>
#include <stdexcept>

#include "errors.h"
#include "fuzz_support.h"
#include "json_reader.h"
#include "svg_reader.h"

using namespace fuzz;
using namespace outline2d::tool;

namespace {

void CheckInput(const Input& input) {
  for (const Shape& shape : input.shapes) {
    for (const Point2& p : shape.points) {
      Require(std::isfinite(p.x) && std::isfinite(p.y), "non-finite outline point");
    }
  }
  for (const Vertex3& v : input.vertices) {
    Require(std::isfinite(v.x) && std::isfinite(v.y), "non-finite vertex");
  }
  for (const outline2d::prepare::Element& element : input.elements) {
    for (const outline2d::prepare::Subpath& subpath : element.subpaths) {
      for (const outline2d::prepare::Point& p : subpath.points) {
        Require(std::isfinite(p.x) && std::isfinite(p.y), "non-finite drawing point");
      }
    }
  }
  for (int32_t index : input.indices) {
    Require(index >= 0 && static_cast<size_t>(index) < input.vertices.size(),
            "index outside the vertex list");
  }
}

void RequireOneLine(const std::string& message) {
  Require(message.find('\n') == std::string::npos, "refusal message spans lines");
  Require(message.rfind("input: ", 0) == 0, "refusal does not name the file: " + message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const bool svg = (bytes[0] & 1) != 0;
  const std::string text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  try {
    const Input input =
        svg ? ReadSvgInput(text, "input", {.tolerance = 0.25}) : ReadJsonInput(text, "input");
    CheckInput(input);
    if (input.kind == InputKind::kDrawing) {
      const auto resolved = outline2d::prepare::ResolveDrawing(input.elements, {.tolerance = 0.25});
      size_t crossings = 0;
      for (const auto& ring : resolved.rings) {
        Require(ring.size() >= 3, "a resolved ring of fewer than 3 points");
        for (const auto& p : ring)
          Require(std::isfinite(p.x) && std::isfinite(p.y), "non-finite ring point");
      }
      outline2d::prepare::FindCrossings(resolved.rings, 1, crossings);
      Require(crossings == resolved.crossingsLeft, "resolved rings cross uncounted");
    }
  } catch (const std::invalid_argument&) {
    // the resolving step refuses what the readers let through only for values it cannot take
  } catch (const RefusedError& e) {
    RequireOneLine(e.what());
  }
  return 0;
}
