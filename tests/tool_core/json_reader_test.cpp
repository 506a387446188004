// The JSON reader's two paths on one table of documents: the fast one (simdjson) reads what it
// takes exactly as the full one (nlohmann) does, gives up on the rest without refusing, and
// the reader as the tool calls it reads or refuses each document as the full one does.
#include "json_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "errors.h"

namespace outline2d::tool {
namespace {

// Everything a read gives, floats spelt out to the bit (hexadecimal, with the sign of zero).
std::string Describe(const Input& input) {
  // Two reads are compared through this text alone, so a field left out here could differ between
  // the paths unseen. A field added to Input or Shape belongs here as well.
  std::string out = input.name + " kind " + std::to_string(static_cast<int>(input.kind)) +
                    " features " + std::to_string(input.features) + "\n";
  const auto number = [&out](float value) {
    // Room for a finite float: its 23 fraction bits take six hexadecimal digits, so
    // -0x1.fffffep+127 has 16 characters, 18 bytes with the space before it and the zero after it.
    char text[32];
    std::snprintf(text, sizeof text, " %a", static_cast<double>(value));
    out += text;
  };
  for (const Shape& shape : input.shapes) {
    // The flags head each shape and a line break ends it, so a point that moved from one ring to
    // the next changes the text though the sequence of numbers stays the same.
    out += "shape closed " + std::to_string(shape.closed) + " polygon " +
           std::to_string(shape.polygon) + " hole " + std::to_string(shape.hole) + " feature " +
           std::to_string(shape.feature) + ":";
    for (const Point2& p : shape.points) {
      number(p.x);
      number(p.y);
    }
    out += "\n";
  }
  out += "vertices:";
  for (const Vertex3& v : input.vertices) {
    number(v.x);
    number(v.y);
    number(v.z);
  }
  out += "\nindices:";
  for (int32_t index : input.indices) {
    out += ' ';
    out += std::to_string(index);
  }
  for (const std::string& warning : input.warnings) out += "\n" + warning;
  return out;
}

// A read described, or the refusal's message.
using Outcome = std::variant<std::string, RefusedError>;

std::string Text(const Outcome& outcome) {
  // Index 0 is a read, index 1 a refusal. The message follows the prefix, so two refusals are
  // equal only if they say the same.
  return outcome.index() == 0 ? std::get<0>(outcome)
                              : std::string("refused: ") + std::get<1>(outcome).what();
}

// Takes a callable rather than a finished Input, so that the read happens inside the try block.
// Only RefusedError becomes an outcome; another exception passes through and fails the test.
template <typename Read>
Outcome OutcomeOf(Read&& read) {
  try {
    return Describe(read());
  } catch (const RefusedError& e) {
    return e;
  }
}

// Two expectations follow from each value: the full path reads kFast and kFull documents, while
// the fast one returns a value for kFast alone.
enum class Path {
  kFast,     // the fast path reads it
  kFull,     // only the full path reads it
  kRefused,  // the full path refuses it, and the fast one gives up
};

struct Document {
  const char* what;
  // A std::string keeps its length, which matters for the document that holds a zero byte: a C
  // string would end there and lose the x after it.
  std::string text;
  Path path;
  // Handed to all three readers alike. With it set, a degenerate ring is dropped instead of
  // refusing the document, which is still refused if no ring remains.
  bool dropDegenerate = false;
};

// Nested(2, "1") gives [[1]]. The depth of 1100 in the table goes past the 1024 levels that
// simdjson accepts by default.
std::string Nested(int depth, const std::string& inside) {
  return std::string(static_cast<size_t>(depth), '[') + inside +
         std::string(static_cast<size_t>(depth), ']');
}

// One ring of area 6 (legs 4 and 3), written without repeating its first point. The brackets
// around it decide its meaning: one more pair makes a polygon of it, two pairs a list of polygons.
const std::string kTriangle = "[[0, 0], [4, 0], [0, 3]]";

std::vector<Document> Documents() {
  const std::string polygon = R"({"type": "Polygon", "coordinates": [)" + kTriangle + "]}";
  // Ends in a comma with the object still open: whoever appends to it has to add at least one more
  // member and the closing brace.
  const std::string feature = R"({"type": "Feature", "geometry": )" + polygon + ", ";
  return {
      {"a list of polygons", "[[" + kTriangle + "], [[[5, 5], [6, 5], [6, 6], [5, 5]]]]",
       Path::kFast},
      {"one polygon with a hole",
       "[[[0, 0], [10, 0], [10, 10], [0, 10]], [[2, 2], [2, 4], [4, 4], [4, 2]]]", Path::kFast},
      {"points of three values", "[[[0, 0, 7], [4, 0, 7], [0, 3, 7]]]", Path::kFast},
      {"numbers as written",
       "[[[-0, -0.0], [0.1, 1e-7], [3.4028234663852886e38, 5e-324], [9007199254740993, "
       "18446744073709551615], [1.00000017881393432617187499, 1E2], [-1.5e-45, 0.5e+1]]]",
       Path::kFast},
      {"a GeoJSON polygon", polygon, Path::kFast},
      {"a GeoJSON multipolygon",
       R"({"coordinates": [[)" + kTriangle + "], [" + kTriangle + R"(]], "type": "MultiPolygon"})",
       Path::kFast},
      {"a feature collection with properties",
       R"({"type": "FeatureCollection", "features": [)" + feature +
           R"("properties": {"name": "Caf\u00e9 \"\ud83d\ude00\"", "n": 1.5, "list": [1, {"a":
           null}], "flag": true}}, {"type": "Feature", "properties": null, "geometry": {"type":
           "MultiPolygon", "coordinates": [[[[1, 1], [2, 1], [2, 2]]]]}}]})",
       Path::kFast},
      {"escaped keys", R"({"\u0074ype": "Polygon", "coordinates": [)" + kTriangle + "]}",
       Path::kFast},
      {"dropped degenerate rings", "[[" + kTriangle + ", [[1, 1], [1, 1], [1, 1]]]]", Path::kFast,
       true},
      {"lines in groups", R"({"vertices": [[0, 0], [1, 0], [1, 1]], "lines": [[0, 1], [1, 2]]})",
       Path::kFast},
      {"lines flat", R"({"vertices": [[0, 0], [1, 0], [1, 1]], "lines": [0, 1, 1, 2]})",
       Path::kFast},
      {"triangles", R"({"vertices": [[0, 0], [1, 0], [1, 1]], "triangles": [[0, 1, 2]]})",
       Path::kFast},
      {"a repeated key, the last one read",
       R"({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [0, 1]]], "coordinates": [)" +
           kTriangle + "]}",
       Path::kFull},
      {"deep properties",
       R"({"type": "Feature", "properties": )" + Nested(1100, "1") +
           R"(, "geometry": {"type": "Polygon", "coordinates": [)" + kTriangle + "]}}",
       Path::kFull},
      {"an integer past 64 bits in the properties",
       R"({"type": "Feature", "properties": {"n": 123456789012345678901234567890},
       "geometry": {"type": "Polygon", "coordinates": [)" +
           kTriangle + "]}}",
       Path::kFull},
      {"not JSON", "[[[0, 0], [1, 0]", Path::kRefused},
      {"a trailing comma", "[[" + kTriangle + "],]", Path::kRefused},
      {"text after the document", "[[" + kTriangle + "]] x", Path::kRefused},
      {"a zero byte and more after the document, where nlohmann stops",
       "[[" + kTriangle + "]]" + std::string(1, '\0') + "x", Path::kFull},
      {"a form feed", "\f[[" + kTriangle + "]]", Path::kRefused},
      {"a number too large", "[[[0, 0], [1e999, 0], [1, 1]]]", Path::kRefused},
      {"a number too large for floats", "[[[0, 0], [1e39, 0], [1, 1]]]", Path::kRefused},
      {"ill-formed UTF-8",
       R"({"type": "Polygon", "x": ")"
       "\xff"
       R"(", "coordinates": [)" +
           kTriangle + "]}",
       Path::kRefused},
      {"a lone surrogate",
       R"({"type": "Polygon", "x": "\udc00", "coordinates": [)" + kTriangle + "]}", Path::kRefused},
      {"a raw control character",
       R"({"type": "Polygon", "x": "a)"
       "\t"
       R"(b", "coordinates": [)" +
           kTriangle + "]}",
       Path::kRefused},
      {"a number", "42", Path::kRefused},
      {"no polygons", "[]", Path::kRefused},
      {"a polygon without rings", "[[]]", Path::kRefused},
      {"a point of one value", "[[[0, 0], [1], [1, 1]]]", Path::kRefused},
      {"a coordinate that is text", R"([[[0, 0], [1, "a"], [1, 1]]])", Path::kRefused},
      {"a ring with no area", "[[[0, 0], [1, 1], [2, 2]]]", Path::kRefused},
      {"nothing left after dropping", "[[[[0, 0], [0, 0], [0, 0]]]]", Path::kRefused, true},
      {"an object without a layout", R"({"points": []})", Path::kRefused},
      {"a GeoJSON point", R"({"type": "Point", "coordinates": [0, 0]})", Path::kRefused},
      {"a feature collection without features", R"({"type": "FeatureCollection"})", Path::kRefused},
      {"a feature that is not an object", R"({"type": "FeatureCollection", "features": [1]})",
       Path::kRefused},
      {"an index out of range", R"({"vertices": [[0, 0], [1, 0]], "lines": [[0, 2]]})",
       Path::kRefused},
      {"an index past 63 bits",
       R"({"vertices": [[0, 0], [1, 0]], "lines": [[0, 18446744073709551615]]})", Path::kRefused},
      {"a fractional index", R"({"vertices": [[0, 0], [1, 0]], "lines": [[0, 0.5]]})",
       Path::kRefused},
      {"a flat list of the wrong length", R"({"vertices": [[0, 0], [1, 0]], "lines": [0, 1, 1]})",
       Path::kRefused},
      {"a group of the wrong size", R"({"vertices": [[0, 0], [1, 0]], "lines": [[0, 1, 1]]})",
       Path::kRefused},
      {"a line of no length", R"({"vertices": [[0, 0], [0, 0]], "lines": [[0, 1]]})",
       Path::kRefused},
  };
}

TEST(JsonReaderPaths, ReadEveryDocumentAlike) {
  for (const Document& d : Documents()) {
    SCOPED_TRACE(d.what);
    // All three readers get the same text, name and flag, so a difference in the outcome comes
    // from the reader.
    const Outcome full =
        OutcomeOf([&] { return ReadJsonFull(d.text, "in.json", d.dropDegenerate); });
    const Outcome read =
        OutcomeOf([&] { return ReadJsonInput(d.text, "in.json", d.dropDegenerate); });
    // Not wrapped in OutcomeOf: giving up is an empty optional here, so a RefusedError thrown by
    // the fast path would end the test as a failure.
    std::optional<Input> fast = ReadJsonFast(d.text, "in.json", d.dropDegenerate);
    EXPECT_EQ(full.index(), d.path == Path::kRefused ? 1u : 0u) << Text(full);
    EXPECT_EQ(fast.has_value(), d.path == Path::kFast);
    // An empty optional must not be dereferenced. If the fast path reads what the full one
    // refuses, the texts differ by the "refused: " prefix.
    if (fast) {
      EXPECT_EQ(Describe(*fast), Text(full));
    }
    // Compared whatever the path, so a document the fast one gives up on must come out with the
    // full one's result or its exact message.
    EXPECT_EQ(Text(read), Text(full));
  }
}

}  // namespace
}  // namespace outline2d::tool
