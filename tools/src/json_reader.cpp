/*
 * Turns JSON text into an Input that holds either closed shapes or vertices with line or triangle
 * indices. ReadJsonInput tries simdjson first and, when that yields nothing, parses and walks the
 * text again with nlohmann. Both walks are the same templates, instantiated for FastValue or
 * FullValue, so the two views must answer alike. ReadDocument sends arrays and objects with a
 * "type" to the ring readers, which share one RingSink for shapes and running counts, and other
 * objects to the indexed reader, which checks indices against the vertices read before them.
 */
#include "json_reader.h"

#include <simdjson.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "errors.h"
#include "shapes.h"

namespace outline2d::tool {

namespace {

using nlohmann::json;

// The layouts are read by one walk over either of two parsed documents, through views with the
// same members: simdjson's, which parses a map many times faster, for every document it reads
// exactly as nlohmann does; nlohmann's for the rest, and for the words of every refusal.

// Raised by simdjson's view on a document that nlohmann would read differently.
struct LeftToTheFullReader {};

// A view by pointer: the json document must outlive it and the string_view that text() returns.
// The typed getters throw json::exception on a value of another type, which ReadJsonFull turns
// into a refusal.
class FullValue {
 public:
  explicit FullValue(const json& value) : value_(&value) {}
  bool isArray() const { return value_->is_array(); }
  bool isObject() const { return value_->is_object(); }
  bool isString() const { return value_->is_string(); }
  bool isNumber() const { return value_->is_number(); }
  bool isInteger() const { return value_->is_number_integer(); }
  const char* typeName() const { return value_->type_name(); }
  size_t size() const { return value_->size(); }
  double number() const { return value_->get<double>(); }
  int64_t integer() const { return value_->get<int64_t>(); }
  std::string_view text() const { return value_->get_ref<const std::string&>(); }
  // An object's member, if it has one.
  std::optional<FullValue> member(const char* key) const {
    // On a value that is not an object, find gives end(), so the member simply reads as missing.
    const auto found = value_->find(key);
    if (found == value_->end()) return std::nullopt;
    return FullValue(*found);
  }
  // One of an array's first elements.
  FullValue at(size_t index) const { return FullValue((*value_)[index]); }
  template <typename Fn>
  void forEach(Fn&& fn) const {
    size_t index = 0;
    for (const json& element : *value_) fn(index++, FullValue(element));
  }

 private:
  const json* value_;
};

// A handle into the parser's own memory, usable while the parser lives and has not parsed anything
// else. The getters skip simdjson's error check, so callers must test the type first: size() and
// at() need an array, member() an object.
class FastValue {
 public:
  using Type = simdjson::dom::element_type;
  explicit FastValue(simdjson::dom::element element) : element_(element) {}
  bool isArray() const { return type() == Type::ARRAY; }
  bool isObject() const { return type() == Type::OBJECT; }
  bool isString() const { return type() == Type::STRING; }
  bool isNumber() const { return isInteger() || type() == Type::DOUBLE; }
  bool isInteger() const { return type() == Type::INT64 || type() == Type::UINT64; }
  const char* typeName() const {
    switch (type()) {
      case Type::ARRAY:
        return "array";
      case Type::OBJECT:
        return "object";
      case Type::STRING:
        return "string";
      case Type::BOOL:
        return "boolean";
      case Type::NULL_VALUE:
        return "null";
      default:
        return "number";
    }
  }
  size_t size() const { return array().size(); }
  // simdjson converts both integer kinds to double here, so a coordinate written as 3 reads like
  // 3.0.
  double number() const { return element_.get_double().value_unsafe(); }
  // As nlohmann's get<int64_t>: a count past the largest int64_t wraps.
  int64_t integer() const {
    // For example, 18446744073709551615 becomes -1, which ReadIndex then rejects as negative.
    return type() == Type::INT64 ? element_.get_int64().value_unsafe()
                                 : static_cast<int64_t>(element_.get_uint64().value_unsafe());
  }
  std::string_view text() const { return element_.get_string().value_unsafe(); }
  // nlohmann keeps the last of a repeated key, simdjson would find the first: an object that
  // repeats a key the reader asks for is left to nlohmann.
  std::optional<FastValue> member(const char* key) const {
    // The loop goes on after a match, since a second one has to be noticed. Keys nobody asks for
    // may repeat freely.
    std::optional<FastValue> found;
    const simdjson::dom::object object = element_.get_object().value_unsafe();
    for (const simdjson::dom::key_value_pair field : object) {
      if (field.key != key) continue;
      if (found) throw LeftToTheFullReader{};
      found = FastValue(field.value);
    }
    return found;
  }
  // simdjson walks an array to its element: only for the first few.
  FastValue at(size_t index) const { return FastValue(array().at(index).value_unsafe()); }
  template <typename Fn>
  void forEach(Fn&& fn) const {
    size_t index = 0;
    for (const simdjson::dom::element element : array()) fn(index++, FastValue(element));
  }

 private:
  Type type() const { return element_.type(); }
  simdjson::dom::array array() const { return element_.get_array().value_unsafe(); }
  simdjson::dom::element element_;
};

// The document's root has an empty `where`; its messages then start without a stray colon.
std::string Located(const std::string& where, const std::string& what) {
  return where.empty() ? what : where + ": " + what;
}

// nlohmann's messages start with "[json.exception.parse_error.101] "; keep what follows.
std::string WithoutExceptionTag(const std::string& message) {
  const auto close = message.find("] ");
  return close == std::string::npos ? message : message.substr(close + 2);
}

// Hands the value back so that a caller can check and bind it in one expression. Callers rely on
// the check before they use size(), at() or forEach().
template <typename Value>
Value RequireArray(const Value& value, const std::string& file, const std::string& where,
                   const char* expected) {
  if (!value.isArray()) {
    Refuse(file,
           Located(where, std::string("expected ") + expected + ", found " + value.typeName()));
  }
  return value;
}

// A member the object does not have reads as null.
template <typename Value>
Value RequireArray(const std::optional<Value>& value, const std::string& file,
                   const std::string& where, const char* expected) {
  if (!value) Refuse(file, Located(where, std::string("expected ") + expected + ", found null"));
  return RequireArray(*value, file, where, expected);
}

// A point's name in messages ("ring 0, point 3", "vertex 7"), spelled out only for a message.
struct PointName {
  // A reference, so that naming each point costs no string copy; the prefix has to outlive the
  // name, as the local strings of ReadRing and ReadVertices do.
  const std::string& prefix;
  size_t index;
  std::string text() const { return prefix + std::to_string(index); }
};

// The range is tested on the double, before narrowing. A value such as 1e39 is finite as a double
// but above the largest float, about 3.4e38, so it takes the refusing path; the message text is
// built just there.
float Coordinate(double value, const std::string& file, const PointName& name) {
  if (std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max()) {
    return static_cast<float>(value);
  }
  return ToCoordinate(value, file, name.text());  // which refuses it
}

template <typename Value>
Point2 ReadPoint(const Value& value, const std::string& file, const PointName& name) {
  // The array test comes first because size() is valid on arrays alone. A third value is allowed
  // and left unread, so [1, 2, 5] gives the point (1, 2).
  if (!value.isArray() || value.size() < 2 || value.size() > 3) {
    Refuse(file, name.text() + ": expected a point [x, y], found " +
                     (value.isArray() ? "a list of " + std::to_string(value.size()) + " values"
                                      : std::string(value.typeName())));
  }
  Point2 p{};
  for (size_t axis = 0; axis < 2; ++axis) {
    const Value coordinate = value.at(axis);
    if (!coordinate.isNumber()) {
      Refuse(file, name.text() + ": coordinate is " + coordinate.typeName() + ", not a number");
    }
    (axis == 0 ? p.x : p.y) = Coordinate(coordinate.number(), file, name);
  }
  return p;
}

// Where the polygon readers put their rings, and how they treat degenerate ones.
struct RingSink {
  // Refers to the shapes of the Input being built, so rings land there directly and the sink must
  // not outlive that Input.
  std::vector<Shape>& shapes;
  bool dropDegenerate = false;  // drop and count them, instead of refusing the file
  int32_t polygons = 0;         // polygons read so far
  int32_t feature = -1;         // the GeoJSON feature being read; -1 outside features
  bool features = false;        // a feature collection was read
  int32_t dropped = 0;
  std::string firstDropped;  // where the first dropped ring was, and why
};

// Reads the points of one ring, has them tidied, and either appends a shape stamped with its
// polygon and feature or, for a degenerate ring, refuses or counts it as the sink says.
template <typename Value>
void ReadRing(const Value& ring, const std::string& file, const std::string& where, RingSink& sink,
              bool hole) {
  RequireArray(ring, file, where, "a ring (a list of [x, y])");
  std::vector<Point2> points;
  points.reserve(ring.size());
  const std::string pointPrefix = where + ", point ";
  ring.forEach([&](size_t i, const Value& point) {
    points.push_back(ReadPoint(point, file, {pointPrefix, i}));
  });
  std::string reason;
  std::optional<Shape> shape = TidyShapeOrDrop(std::move(points), true, reason);
  if (!shape) {
    if (!sink.dropDegenerate) Refuse(file, where + ": " + reason);
    // The count before the increment is 0 for the first dropped ring alone, so later ones add to
    // the count without replacing the recorded reason.
    if (sink.dropped++ == 0) sink.firstDropped = where + ": " + reason;
    return;
  }
  // ReadPolygon raises the counter after its last ring, so an outline and its holes carry the same
  // number.
  shape->polygon = sink.polygons;
  shape->hole = hole;
  // Outside a feature collection each polygon counts as its own feature: the second polygon of a
  // plain list gets feature 1. Inside feature 4, all the polygons of a MultiPolygon get feature 4.
  shape->feature = sink.feature >= 0 ? sink.feature : sink.polygons;
  sink.shapes.push_back(std::move(*shape));
}

template <typename Value>
void ReadPolygon(const Value& polygon, const std::string& file, const std::string& where,
                 RingSink& sink) {
  RequireArray(polygon, file, where, "a polygon (a list of rings)");
  // Checked here because an empty list would otherwise pass through the loop without a word.
  if (polygon.size() == 0) Refuse(file, Located(where, "a polygon without rings"));
  polygon.forEach([&](size_t r, const Value& ring) {
    // Position decides the role: ring 0 is the outline and the rings after it are holes, whatever
    // their winding.
    ReadRing(ring, file, Located(where, "ring " + std::to_string(r)), sink, r > 0);
  });
  // Counts the polygon even when its rings were all dropped, so the numbers of a plain list keep
  // matching positions in the file.
  ++sink.polygons;
}

// Tells a single polygon ([[[x, y], ...], ...]) from a list of them by the depth of the first
// number.
template <typename Value>
bool IsSinglePolygon(const Value& data) {
  // Follows first elements down. In [[[0, 0], [4, 0], [4, 4]]] the steps lead to the ring, the
  // point and then the number 0, at depth 3; a list of polygons has one more level and gives 4. An
  // empty list on the way ends the walk on a non-number, so the answer is false and the list
  // reader words the refusal. Being a loop, it needs no depth limit.
  Value level = data;
  int depth = 0;
  while (level.isArray() && level.size() > 0) {
    level = level.at(0);
    ++depth;
  }
  return level.isNumber() && depth == 3;
}

template <typename Value>
void ReadPolygonList(const Value& data, const std::string& file, RingSink& sink) {
  if (data.size() == 0) Refuse(file, "no polygons: the list is empty");
  if (IsSinglePolygon(data)) {
    // With an empty `where` the messages say "ring 0", since the file has no polygon list to
    // index.
    ReadPolygon(data, file, "", sink);
    return;
  }
  data.forEach([&](size_t p, const Value& polygon) {
    ReadPolygon(polygon, file, "polygon " + std::to_string(p), sink);
  });
}

// Called for the types Polygon and MultiPolygon alone, so whatever is not "Polygon" is read as a
// list of polygons.
template <typename Value>
void ReadGeoJsonGeometry(const Value& data, const std::string& type, const std::string& file,
                         const std::string& where, RingSink& sink) {
  const std::optional<Value> coordinates = data.member("coordinates");
  if (!coordinates) Refuse(file, Located(where, type + " without coordinates"));
  if (type == "Polygon") {
    ReadPolygon(*coordinates, file, where, sink);
    return;
  }
  RequireArray(*coordinates, file, where, "a list of polygons");
  coordinates->forEach([&](size_t p, const Value& polygon) {
    ReadPolygon(polygon, file, Located(where, "polygon " + std::to_string(p)), sink);
  });
}

// `data` must already be known to be an object, because member() of the fast view does not check;
// ReadDocument and both recursive calls below see to that.
template <typename Value>
void ReadGeoJson(const Value& data, const std::string& file, const std::string& where,
                 RingSink& sink, int depth = 0) {
  // Real files nest a geometry in a feature in a collection; the reader recurses once a level,
  // so a bound here is what keeps a hostile file from exhausting the stack.
  if (depth >= kMaxGeoJsonDepth) {
    // The root is depth 0, so depths 0 to 63 are read and the object at depth 64 is refused.
    Refuse(file, Located(where, "GeoJSON objects nested deeper than " +
                                    std::to_string(kMaxGeoJsonDepth) + " levels"));
  }
  const std::optional<Value> typeValue = data.member("type");
  if (!typeValue || !typeValue->isString()) {
    Refuse(file, Located(where, "no GeoJSON \"type\" string"));
  }
  const std::string type(typeValue->text());
  if (type == "Polygon" || type == "MultiPolygon") {
    ReadGeoJsonGeometry(data, type, file, where, sink);
  } else if (type == "Feature") {
    const std::optional<Value> geometry = data.member("geometry");
    if (!geometry || !geometry->isObject()) {
      Refuse(file, Located(where, "a Feature without a geometry object"));
    }
    // Keeps `where`, so errors in the geometry are still reported under the feature's name.
    ReadGeoJson(*geometry, file, where, sink, depth + 1);
  } else if (type == "FeatureCollection") {
    const Value features = RequireArray(data.member("features"), file, where, "a list of features");
    features.forEach([&](size_t f, const Value& feature) {
      if (!feature.isObject()) Refuse(file, "feature " + std::to_string(f) + " is not an object");
      // Set before descending, because ReadRing copies it into each shape it makes.
      sink.feature = static_cast<int32_t>(f);
      sink.features = true;
      ReadGeoJson(feature, file, "feature " + std::to_string(f), sink, depth + 1);
    });
    // Back to no feature, which makes ReadRing number by polygon again.
    sink.feature = -1;
  } else {
    Refuse(file, Located(where, "GeoJSON type \"" + type +
                                    "\" holds no polygons (expected Polygon, MultiPolygon, "
                                    "Feature or FeatureCollection)"));
  }
}

// Vertices lie in the plane: z is set to 0, even for a point that gives a third value.
template <typename Value>
std::vector<Vertex3> ReadVertices(const Value& data, const std::string& file) {
  const std::optional<Value> member = data.member("vertices");
  if (!member) Refuse(file, "no \"vertices\" list");
  const Value list = RequireArray(*member, file, "\"vertices\"", "a list of [x, y]");
  if (list.size() == 0) Refuse(file, "the \"vertices\" list is empty");
  // Indices are stored as int32_t, so the vertex count has to fit in one as well.
  if (list.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    Refuse(file, "too many vertices");
  }
  std::vector<Vertex3> vertices;
  vertices.reserve(list.size());
  const std::string prefix = "vertex ";
  list.forEach([&](size_t i, const Value& point) {
    const Point2 p = ReadPoint(point, file, {prefix, i});
    vertices.push_back({p.x, p.y, 0});
  });
  return vertices;
}

// A group's name in messages ("line 3", "triangle 7").
std::string GroupName(const char* groupName, size_t group) {
  return std::string(groupName) + " " + std::to_string(group);
}

// Returns an index known to lie in the vertex list, so later code may subscript with it directly.
// A number written as 1.0 is refused, as both parsers class it as floating point. `group` serves
// the messages.
template <typename Value>
int32_t ReadIndex(const Value& value, size_t vertexCount, const std::string& file,
                  const char* groupName, size_t group) {
  if (!value.isInteger()) {
    Refuse(file,
           GroupName(groupName, group) + ": index is " + value.typeName() + ", not a whole number");
  }
  const int64_t index = value.integer();
  // Negative values are ruled out before the conversion to unsigned. Since ReadVertices caps the
  // count at the int32_t maximum, the narrowing below loses nothing.
  if (index < 0 || static_cast<uint64_t>(index) >= vertexCount) {
    Refuse(file, GroupName(groupName, group) + ": index " + std::to_string(index) +
                     " is out of range (there are " + std::to_string(vertexCount) + " vertices)");
  }
  return static_cast<int32_t>(index);
}

// Reads "lines" or "triangles": either a list of groups ([[a, b], ...]) or a flat list of
// indices whose length is a multiple of the group size.
template <typename Value>
std::vector<int32_t> ReadIndexGroups(const Value& data, const char* key, size_t groupSize,
                                     const char* groupName, size_t vertexCount,
                                     const std::string& file) {
  const Value list = RequireArray(data.member(key), file, std::string("\"") + key + "\"",
                                  "a list of index groups");
  if (list.size() == 0) Refuse(file, std::string("the \"") + key + "\" list is empty");
  std::vector<int32_t> indices;
  // The first entry decides the layout for the whole list, and the check above guarantees that
  // there is one. A mixed list is refused in the loop: ReadIndex rejects an array among flat
  // indices, and the group check rejects a bare number among groups.
  const bool flat = !list.at(0).isArray();
  // Five flat indices for lines leave 5 % 2 = 1 over and are refused, where rounding down would
  // silently lose the last one.
  if (flat && list.size() % groupSize != 0) {
    Refuse(file, std::string("the flat \"") + key + "\" list has " + std::to_string(list.size()) +
                     " indices, not a multiple of " + std::to_string(groupSize));
  }
  const size_t groups = flat ? list.size() / groupSize : list.size();
  // Bounds the total number of indices rather than of groups, before any memory is reserved for
  // them.
  if (groups * groupSize > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    Refuse(file, std::string("too many ") + groupName + "s");
  }
  indices.reserve(groups * groupSize);
  list.forEach([&](size_t i, const Value& entry) {
    if (flat) {
      // The division names the group in messages: flat entry 7 of a triangle list belongs to
      // triangle 2.
      indices.push_back(ReadIndex(entry, vertexCount, file, groupName, i / groupSize));
      return;
    }
    if (!entry.isArray() || entry.size() != groupSize) {
      Refuse(file, GroupName(groupName, i) + ": expected " + std::to_string(groupSize) +
                       " vertex indices");
    }
    entry.forEach([&](size_t, const Value& value) {
      indices.push_back(ReadIndex(value, vertexCount, file, groupName, i));
    });
  });
  return indices;
}

// Compares positions rather than indices, so a line between two different vertices at the same
// spot is refused too. It subscripts without checks and so must run after ReadIndexGroups has
// validated the indices.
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

template <typename Value>
Input ReadIndexedInput(const Value& data, const std::string& file) {
  const bool lines = data.member("lines").has_value();
  const bool triangles = data.member("triangles").has_value();
  // Equal flags mean that both keys are present or neither is; the message tells the two cases
  // apart.
  if (lines == triangles) {
    Refuse(file, lines ? "both \"lines\" and \"triangles\": give one of them"
                       : "an object without \"lines\", \"triangles\" or a GeoJSON \"type\"");
  }
  Input input;
  input.name = file;
  // The vertices come first because their count is the bound for each index read below.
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

// Picks the layout from the root value. The fast and the full reader both enter here, so a new
// layout added here reaches both.
template <typename Value>
Input ReadDocument(const Value& data, const std::string& file, bool dropDegenerate) {
  Input input;
  input.name = file;
  // The fields are set in declaration order: polygon count 0, no current feature, no collection
  // seen, nothing dropped.
  RingSink sink{input.shapes, dropDegenerate, 0, -1, false, 0, {}};
  if (data.isObject()) {
    // A "type" member takes precedence: an object that has it is read as GeoJSON even if it also
    // has "lines" or "triangles".
    if (!data.member("type")) return ReadIndexedInput(data, file);
    ReadGeoJson(data, file, "", sink);
    // When rings were dropped, this is passed over so that the refusal further down can say why
    // nothing is left.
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
    // Dropping some rings is a warning, but dropping all of them leaves no shape and is refused
    // even with `dropDegenerate`.
    if (input.shapes.empty()) Refuse(file, "nothing to fill: " + dropped);
    input.warnings.push_back(file + ": warning: " + dropped);
  }
  return input;
}

}  // namespace

std::optional<Input> ReadJsonFast(const std::string& text, const std::string& file,
                                  bool dropDegenerate) {
  // The parser owns the memory behind every FastValue, so it must stay alive through the walk. The
  // Input returned holds its own copies of points, indices and strings.
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(text).get(root) != simdjson::SUCCESS) return std::nullopt;
  try {
    // A refusal met here is discarded along with the half-built Input; the full reader meets it
    // again and its wording reaches the user.
    return ReadDocument(FastValue(root), file, dropDegenerate);
  } catch (const RefusedError&) {
    return std::nullopt;
  } catch (const LeftToTheFullReader&) {
    return std::nullopt;
  }
}

Input ReadJsonFull(const std::string& text, const std::string& file, bool dropDegenerate) {
  json data;
  try {
    // Syntax errors are caught ahead of the general json::exception, their base class, so that the
    // two get different wording.
    data = json::parse(text);
  } catch (const json::parse_error& e) {
    Refuse(file, "not valid JSON: " + WithoutExceptionTag(e.what()));
  } catch (const json::exception& e) {
    // A number too large for a double ("1e999") fails while parsing, as out of range.
    Refuse(file, "not usable JSON: " + WithoutExceptionTag(e.what()));
  }
  try {
    // A RefusedError from the walk is no json::exception and passes through with its own message.
    // The handler below is for a getter or lookup that nlohmann itself rejects.
    return ReadDocument(FullValue(data), file, dropDegenerate);
  } catch (const json::exception& e) {
    Refuse(file, "unexpected JSON layout: " + WithoutExceptionTag(e.what()));
  }
}

Input ReadJsonInput(const std::string& text, const std::string& file, bool dropDegenerate) {
  // A document the fast reader accepts is parsed once; one it gives up on costs a second parse and
  // walk from the start.
  if (std::optional<Input> input = ReadJsonFast(text, file, dropDegenerate)) {
    return std::move(*input);
  }
  return ReadJsonFull(text, file, dropDegenerate);
}

}  // namespace outline2d::tool
