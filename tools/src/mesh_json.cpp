/*
 * Writes the pipeline result as JSON by putting the text together directly, without a JSON
 * library. WriteMeshJson chooses between a bare mesh object and a wrapper with a list of them, and
 * WriteMesh produces each object. The array layout comes from WriteList, which takes a callback
 * for the items, and float values pass through FloatText so that they read back unchanged.
 */
#include <charconv>
#include <cmath>
#include <sstream>

#include "writers.h"

namespace outline2d::tool {

std::string FloatText(float value) {
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(value)) return "null";
  char text[32];
  // Without a precision, to_chars gives the shortest text that reads back as the same float, so
  // 0.1f becomes "0.1" and not a long decimal. It ignores the locale, so the decimal separator
  // stays a point.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

namespace {

std::string Floats(std::initializer_list<float> values) {
  std::string text = "[";
  for (float v : values) {
    // Anything longer than the opening bracket means a value has been written and needs a
    // separator.
    if (text.size() > 1) text += ", ";
    text += FloatText(v);
  }
  return text + "]";
}

// Writes `count` items, `perLine` to a line, as the body of a JSON array.
template <typename Item>
void WriteList(std::ostream& out, size_t count, size_t perLine, const Item& item) {
  out << "[";
  for (size_t i = 0; i < count; ++i) {
    // The comma goes before each item but the first, so none trails. With perLine 3 and 7 items,
    // new lines start at items 0, 3 and 6.
    out << (i == 0 ? "" : ",") << (i % perLine == 0 ? "\n    " : " ");
    item(out, i);
  }
  out << (count > 0 ? "\n  ]" : "]");
}

template <typename T>
void WriteNumbers(std::ostream& out, const std::vector<T>& values, size_t perLine) {
  // The cast matters for the uint8_t values of shapeClosed, which a stream would otherwise print
  // as characters instead of 0 or 1.
  WriteList(out, values.size(), perLine,
            [&](std::ostream& o, size_t i) { o << static_cast<int64_t>(values[i]); });
}

// One mesh as a JSON object.
std::string WriteMesh(const MeshPart& part) {
  const FilledMesh& mesh = part.mesh;
  const EdgeModel& model = part.model;
  std::ostringstream out;
  out << "{\n  \"format\": \"outline2d mesh\",\n  \"vertices\": ";
  WriteList(out, mesh.vertices.size(), 1, [&](std::ostream& o, size_t i) {
    const QuadVertex& v = mesh.vertices[i];
    o << "{\"position\": " << Floats({v.positionX, v.positionY, v.positionZ})
      << ", \"kind\": " << FloatText(v.vertexKind)
      << ", \"attribute\": " << Floats({v.attributeX, v.attributeY}) << "}";
  });
  out << ",\n  \"indices\": ";
  WriteNumbers(out, mesh.indices, 3);
  out << ",\n  \"fillStart\": " << mesh.fillStart << ",\n  \"fillCount\": " << mesh.fillCount;
  const OutlineBounds& b = part.bounds;
  out << ",\n  \"bounds\": {\"center\": " << Floats({b.centerX, b.centerY, b.centerZ})
      << ", \"extents\": " << Floats({b.extentX, b.extentY, b.extentZ}) << "}";
  out << ",\n  \"edgeModel\": {\n  \"vertices\": ";
  WriteList(out, model.vertices.size(), 1, [&](std::ostream& o, size_t i) {
    o << Floats({model.vertices[i].x, model.vertices[i].y});
  });
  out << ",\n  \"edges\": ";
  WriteList(out, model.edges.size(), 8, [&](std::ostream& o, size_t i) {
    o << "[" << model.edges[i].start << ", " << model.edges[i].end << "]";
  });
  out << ",\n  \"shapeStarts\": ";
  WriteNumbers(out, model.shapeStarts, 16);
  out << ",\n  \"shapeClosed\": ";
  WriteNumbers(out, model.shapeClosed, 16);
  out << ",\n  \"filledEdges\": " << part.closedEdges << "\n  }";
  // The key is left out when there are no features, so a reader must treat it as optional.
  if (!part.features.empty()) {
    out << ",\n  \"features\": ";
    WriteList(out, part.features.size(), 1, [&](std::ostream& o, size_t i) {
      const FeatureRange& range = part.features[i];
      o << "{\"feature\": " << range.feature << ", \"fillBegin\": " << range.fillBegin
        << ", \"fillCount\": " << range.fillCount << "}";
    });
  }
  out << "\n}";
  // No newline at the end, because WriteMeshJson may put a comma or the closing bracket after it.
  return out.str();
}

}  // namespace

std::string WriteMeshJson(const PipelineResult& result) {
  // A lone mesh without features is written bare. One mesh with features still gets the wrapper,
  // and so does an empty result, with an empty list.
  if (result.meshes.size() == 1 && result.meshes.front().features.empty()) {
    return WriteMesh(result.meshes.front()) + "\n";
  }
  std::string out = "{\"format\": \"outline2d meshes\", \"meshes\": [\n";
  for (size_t i = 0; i < result.meshes.size(); ++i) {
    out += (i == 0 ? "" : ",\n") + WriteMesh(result.meshes[i]);
  }
  return out + "\n]}\n";
}

}  // namespace outline2d::tool
