/*
 * Turns JSON text into an Input, choosing the route by the outermost value: an object without
 * "type" is an indexed line list or triangle mesh, an object with "type" is GeoJSON, and an array
 * is a list of polygons. Both polygon routes end in ReadPolygon and ReadRing, which append to the
 * Input through one shared RingSink that also carries the running polygon and feature numbers. The
 * indexed route reads the vertices first, because their count bounds the indices. A location
 * string grows on the way down, so a refusal can say "polygon 2: ring 0, point 5".
 */
#include "json_reader.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "errors.h"
#include "shapes.h"

namespace outline2d::tool {

namespace {

using nlohmann::json;

// An empty `where` stands for the top of the document and adds no prefix. Calls nest: "polygon 2"
// and "ring 0" give "polygon 2: ring 0", which is then the `where` of the next level.
std::string Located(const std::string& where, const std::string& what) {
  return where.empty() ? what : where + ": " + what;
}

// nlohmann's messages start with "[json.exception.parse_error.101] "; keep what follows.
std::string WithoutExceptionTag(const std::string& message) {
  const auto close = message.find("] ");
  return close == std::string::npos ? message : message.substr(close + 2);
}

const char* TypeName(const json& value) {
  return value.type_name();
}

// Returns the reference it was given, so a caller can check a value and bind it in one statement.
// The result lives no longer than the document it points into.
const json& RequireArray(const json& value, const std::string& file, const std::string& where,
                         const char* expected) {
  if (!value.is_array()) {
    Refuse(file,
           Located(where, std::string("expected ") + expected + ", found " + TypeName(value)));
  }
  return value;
}

Point2 ReadPoint(const json& value, const std::string& file, const std::string& where) {
  // A third value is accepted, since GeoJSON positions may carry an altitude, but it is neither
  // checked nor kept.
  if (!value.is_array() || value.size() < 2 || value.size() > 3) {
    Refuse(file, where + ": expected a point [x, y], found " +
                     (value.is_array() ? "a list of " + std::to_string(value.size()) + " values"
                                       : std::string(TypeName(value))));
  }
  Point2 p{};
  for (size_t axis = 0; axis < 2; ++axis) {
    // Testing the type here gives a message with the point's location; get<double>() on a string
    // would throw the library's own error without it.
    if (!value[axis].is_number()) {
      Refuse(file, where + ": coordinate is " + TypeName(value[axis]) + ", not a number");
    }
    (axis == 0 ? p.x : p.y) = ToCoordinate(value[axis].get<double>(), file, where);
  }
  return p;
}

// Where the polygon readers put their rings, and how they treat degenerate ones.
struct RingSink {
  // Refers to the shapes of the Input being built, which must therefore outlive the sink.
  std::vector<Shape>& shapes;
  bool dropDegenerate = false;  // drop and count them, instead of refusing the file
  int32_t polygons = 0;         // polygons read so far
  int32_t feature = -1;         // the GeoJSON feature being read; -1 outside features
  bool features = false;        // a feature collection was read
  int32_t dropped = 0;
  std::string firstDropped;  // where the first dropped ring was, and why
};

// Tidies the ring as a closed shape, then labels it with the sink's current polygon and feature
// numbers. The caller sets those before the call and decides whether the ring is a hole.
void ReadRing(const json& ring, const std::string& file, const std::string& where, RingSink& sink,
              bool hole) {
  RequireArray(ring, file, where, "a ring (a list of [x, y])");
  std::vector<Point2> points;
  points.reserve(ring.size());
  for (size_t i = 0; i < ring.size(); ++i) {
    points.push_back(ReadPoint(ring[i], file, where + ", point " + std::to_string(i)));
  }
  std::string reason;
  // An empty result means the ring was degenerate, with the cause left in `reason`.
  std::optional<Shape> shape = TidyShapeOrDrop(std::move(points), true, reason);
  if (!shape) {
    if (!sink.dropDegenerate) Refuse(file, where + ": " + reason);
    // The count is tested before it goes up, so the first dropped ring leaves its text and later
    // ones are just counted.
    if (sink.dropped++ == 0) sink.firstDropped = where + ": " + reason;
    return;
  }
  shape->polygon = sink.polygons;
  shape->hole = hole;
  // In a feature collection, all polygons of feature 4 get 4 here. Outside one the polygon's own
  // number is used, so two bare polygons get 0 and 1.
  shape->feature = sink.feature >= 0 ? sink.feature : sink.polygons;
  sink.shapes.push_back(std::move(*shape));
}

void ReadPolygon(const json& polygon, const std::string& file, const std::string& where,
                 RingSink& sink) {
  RequireArray(polygon, file, where, "a polygon (a list of rings)");
  if (polygon.empty()) Refuse(file, Located(where, "a polygon without rings"));
  for (size_t r = 0; r < polygon.size(); ++r) {
    // Position decides the role: ring 0 is the outline and the rings after it are holes.
    ReadRing(polygon[r], file, Located(where, "ring " + std::to_string(r)), sink, r > 0);
  }
  // Raised after the rings are read, so they all share one number. It also goes up when rings were
  // dropped, which keeps the numbers in step with the positions in a polygon list.
  ++sink.polygons;
}

// Tells a single polygon ([[[x, y], ...], ...]) from a list of them by the depth of the first
// number.
bool IsSinglePolygon(const json& data) {
  const json* level = &data;
  int depth = 0;
  // Follows first elements down to something that is not a non-empty array. For [[[0, 0], [4, 0],
  // [0, 4]]] the steps are ring, point, number, so depth is 3; a list of polygons has one level
  // more and gives 4. An empty list or a non-number on the way yields false, and the reading as a
  // list of polygons then reports the problem.
  while (level->is_array() && !level->empty()) {
    level = &(*level)[0];
    ++depth;
  }
  return level->is_number() && depth == 3;
}

void ReadPolygonList(const json& data, const std::string& file, RingSink& sink) {
  if (data.empty()) Refuse(file, "no polygons: the list is empty");
  if (IsSinglePolygon(data)) {
    // The empty location makes messages start at "ring 0", as there is no polygon number worth
    // naming.
    ReadPolygon(data, file, "", sink);
    return;
  }
  for (size_t p = 0; p < data.size(); ++p) {
    ReadPolygon(data[p], file, "polygon " + std::to_string(p), sink);
  }
}

void ReadGeoJson(const json& data, const std::string& file, const std::string& where,
                 RingSink& sink);

// The caller has already narrowed `type` to Polygon or MultiPolygon, so whatever is not "Polygon"
// is read as a list of polygons. An empty MultiPolygon adds nothing here, and ReadJsonInput judges
// the total.
void ReadGeoJsonGeometry(const json& data, const std::string& type, const std::string& file,
                         const std::string& where, RingSink& sink) {
  // On a const json, operator[] with a missing key is undefined behaviour, so presence is tested
  // before the lookup.
  if (!data.contains("coordinates")) Refuse(file, Located(where, type + " without coordinates"));
  const json& coordinates = data["coordinates"];
  if (type == "Polygon") {
    ReadPolygon(coordinates, file, where, sink);
    return;
  }
  RequireArray(coordinates, file, where, "a list of polygons");
  for (size_t p = 0; p < coordinates.size(); ++p) {
    ReadPolygon(coordinates[p], file, Located(where, "polygon " + std::to_string(p)), sink);
  }
}

// Works by recursion: a collection calls it for each feature, and a feature calls it for its
// geometry, until a Polygon or MultiPolygon is reached. Other types, such as Point or
// GeometryCollection, are refused.
void ReadGeoJson(const json& data, const std::string& file, const std::string& where,
                 RingSink& sink) {
  if (!data.contains("type") || !data["type"].is_string()) {
    Refuse(file, Located(where, "no GeoJSON \"type\" string"));
  }
  const json& typeValue = data["type"];
  const std::string type = typeValue.get<std::string>();
  if (type == "Polygon" || type == "MultiPolygon") {
    ReadGeoJsonGeometry(data, type, file, where, sink);
  } else if (type == "Feature") {
    if (!data.contains("geometry") || !data["geometry"].is_object()) {
      Refuse(file, Located(where, "a Feature without a geometry object"));
    }
    ReadGeoJson(data["geometry"], file, where, sink);
  } else if (type == "FeatureCollection") {
    // A missing list becomes a null value, which RequireArray then refuses as "found null". The
    // conditional yields a temporary, kept alive by the const reference.
    const json& features = data.contains("features") ? data["features"] : json();
    RequireArray(features, file, where, "a list of features");
    for (size_t f = 0; f < features.size(); ++f) {
      if (!features[f].is_object()) {
        Refuse(file, "feature " + std::to_string(f) + " is not an object");
      }
      // Set before descending, because ReadRing stamps this number on the shapes it stores.
      sink.feature = static_cast<int32_t>(f);
      sink.features = true;
      ReadGeoJson(features[f], file, "feature " + std::to_string(f), sink);
    }
    sink.feature = -1;
  } else {
    Refuse(file, Located(where, "GeoJSON type \"" + type +
                                    "\" holds no polygons (expected Polygon, MultiPolygon, "
                                    "Feature or FeatureCollection)"));
  }
}

std::vector<Vertex3> ReadVertices(const json& data, const std::string& file) {
  if (!data.contains("vertices")) Refuse(file, "no \"vertices\" list");
  const json& list = RequireArray(data["vertices"], file, "\"vertices\"", "a list of [x, y]");
  if (list.empty()) Refuse(file, "the \"vertices\" list is empty");
  // Indices are stored as int32_t, so a vertex beyond that range could not be named. This limit
  // also makes the narrowing in ReadIndex lossless.
  if (list.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    Refuse(file, "too many vertices");
  }
  std::vector<Vertex3> vertices;
  vertices.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const Point2 p = ReadPoint(list[i], file, "vertex " + std::to_string(i));
    vertices.push_back({p.x, p.y, 0});
  }
  return vertices;
}

int32_t ReadIndex(const json& value, size_t vertexCount, const std::string& file,
                  const std::string& where) {
  // The test is on the JSON type, so 2.0 is refused although its value is whole.
  if (!value.is_number_integer()) {
    Refuse(file, where + ": index is " + TypeName(value) + ", not a whole number");
  }
  const int64_t index = value.get<int64_t>();
  // An unsigned value above the int64_t range wraps on conversion: 18446744073709551615 arrives as
  // -1 and is caught by the sign test. The sign must be tested before the cast to unsigned.
  if (index < 0 || static_cast<uint64_t>(index) >= vertexCount) {
    Refuse(file, where + ": index " + std::to_string(index) + " is out of range (there are " +
                     std::to_string(vertexCount) + " vertices)");
  }
  return static_cast<int32_t>(index);
}

// Reads "lines" or "triangles": either a list of groups ([[a, b], ...]) or a flat list of
// indices whose length is a multiple of the group size.
std::vector<int32_t> ReadIndexGroups(const json& data, const char* key, size_t groupSize,
                                     const char* groupName, size_t vertexCount,
                                     const std::string& file) {
  const json& list =
      RequireArray(data[key], file, std::string("\"") + key + "\"", "a list of index groups");
  if (list.empty()) Refuse(file, std::string("the \"") + key + "\" list is empty");
  std::vector<int32_t> indices;
  // The first entry settles the layout for the whole list. A list that mixes both fails later,
  // either at the group check or in ReadIndex.
  const bool flat = !list[0].is_array();
  if (flat && list.size() % groupSize != 0) {
    Refuse(file, std::string("the flat \"") + key + "\" list has " + std::to_string(list.size()) +
                     " indices, not a multiple of " + std::to_string(groupSize));
  }
  const size_t groups = flat ? list.size() / groupSize : list.size();
  if (groups * groupSize > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    Refuse(file, std::string("too many ") + groupName + "s");
  }
  indices.reserve(groups * groupSize);
  for (size_t g = 0; g < groups; ++g) {
    const std::string where = std::string(groupName) + " " + std::to_string(g);
    if (!flat && (!list[g].is_array() || list[g].size() != groupSize)) {
      Refuse(file, where + ": expected " + std::to_string(groupSize) + " vertex indices");
    }
    for (size_t c = 0; c < groupSize; ++c) {
      // With groups of 2, the flat list [0, 1, 1, 2] holds 2 groups, and group 1 starts at entry 1
      // * 2 + 0 = 2.
      const json& value = flat ? list[g * groupSize + c] : list[g][c];
      indices.push_back(ReadIndex(value, vertexCount, file, where));
    }
  }
  return indices;
}

// Compares coordinates, not indices, so two different vertices at one point also count as a line
// without length. The indices are used unchecked, so ReadIndexGroups must have validated them
// first.
void RefuseZeroLengthLines(const Input& input) {
  for (size_t i = 0; i + 1 < input.indices.size(); i += 2) {
    const Vertex3& a = input.vertices[input.indices[i]];
    const Vertex3& b = input.vertices[input.indices[i + 1]];
    if (a.x == b.x && a.y == b.y) {
      Refuse(input.name,
             "line " + std::to_string(i / 2) + ": degenerate line: both ends at the same point");
    }
  }
}

Input ReadIndexedInput(const json& data, const std::string& file) {
  const bool lines = data.contains("lines");
  const bool triangles = data.contains("triangles");
  // Equal flags mean that both keys are present or neither is; the message then tells the two
  // cases apart.
  if (lines == triangles) {
    Refuse(file, lines ? "both \"lines\" and \"triangles\": give one of them"
                       : "an object without \"lines\", \"triangles\" or a GeoJSON \"type\"");
  }
  Input input;
  input.name = file;
  input.vertices = ReadVertices(data, file);
  if (lines) {
    input.kind = InputKind::kLines;
    input.indices = ReadIndexGroups(data, "lines", 2, "line", input.vertices.size(), file);
    RefuseZeroLengthLines(input);
  } else {
    input.kind = InputKind::kTriangles;
    input.indices = ReadIndexGroups(data, "triangles", 3, "triangle", input.vertices.size(), file);
  }
  return input;
}

}  // namespace

// Parsing and reading have separate try blocks, so that text that fails to parse and valid JSON
// with the wrong layout get different messages.
Input ReadJsonInput(const std::string& text, const std::string& file, bool dropDegenerate) {
  json data;
  try {
    data = json::parse(text);
  } catch (const json::parse_error& e) {
    Refuse(file, "not valid JSON: " + WithoutExceptionTag(e.what()));
  } catch (const json::exception& e) {
    // A number too large for a double ("1e999") fails while parsing, as out of range.
    Refuse(file, "not usable JSON: " + WithoutExceptionTag(e.what()));
  }
  try {
    Input input;
    input.name = file;
    // The sink writes straight into input.shapes, while its counters are read back below once the
    // walk is over.
    RingSink sink{input.shapes, dropDegenerate, 0, -1, false, 0, {}};
    if (data.is_object()) {
      if (!data.contains("type")) return ReadIndexedInput(data, file);
      ReadGeoJson(data, file, "", sink);
      // When rings were dropped, the check further down gives the more telling message, with the
      // first cause.
      if (input.shapes.empty() && sink.dropped == 0) Refuse(file, "no polygons in the GeoJSON");
    } else {
      RequireArray(data, file, "", "a list of polygons or an object");
      ReadPolygonList(data, file, sink);
    }
    input.features = sink.features;
    if (sink.dropped > 0) {
      const std::string dropped = "dropped " + std::to_string(sink.dropped) +
                                  (sink.dropped == 1 ? " degenerate ring" : " degenerate rings") +
                                  " (the first: " + sink.firstDropped + ")";
      // Dropping degenerate rings is tolerated as long as some shape remains; a file that loses
      // all of them is still refused.
      if (input.shapes.empty()) Refuse(file, "nothing to fill: " + dropped);
      input.warnings.push_back(file + ": warning: " + dropped);
    }
    return input;
  } catch (const json::exception& e) {
    Refuse(file, "unexpected JSON layout: " + WithoutExceptionTag(e.what()));
  }
}

}  // namespace outline2d::tool
