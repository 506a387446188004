#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

#include "writers.h"

namespace outline2d::tool {

namespace {

// The glTF constants the writer uses.
constexpr int kFloat = 5126, kUnsignedInt = 5125;                 // component types
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;  // buffer view targets
constexpr int kLines = 1, kTriangles = 4;                         // primitive modes

// JSON text as nlohmann dumps a document, compact or indented: written straight out, element
// by element, where building the document first would take an allocation for every key. The
// caller gives every object's keys in sorted order, as nlohmann keeps them; numbers that are
// not whole are nlohmann's own text of them.
class JsonText {
 public:
  explicit JsonText(int indent) : indent_(indent) {}

  JsonText& open(char bracket) {
    element();
    text_ += bracket;
    levels_.push_back(1);
    return *this;
  }
  JsonText& close(char bracket) {
    const bool empty = levels_.back();
    levels_.pop_back();
    if (!empty) newline();
    text_ += bracket;
    return *this;
  }
  // An object's key; its value comes next.
  JsonText& key(std::string_view name) {
    element();
    text_ += '"';
    text_ += name;
    text_ += indent_ >= 0 ? "\": " : "\":";
    keyed_ = true;
    return *this;
  }
  // Strings here need no escapes: names, type words and base64.
  JsonText& value(std::string_view text) {
    element();
    text_ += '"';
    text_ += text;
    text_ += '"';
    return *this;
  }
  JsonText& value(int64_t number) {
    element();
    char digits[24];
    text_.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
    return *this;
  }
  JsonText& value(int number) { return value(int64_t{number}); }
  JsonText& value(size_t number) { return value(static_cast<int64_t>(number)); }
  JsonText& value(double number) {
    element();
    text_ += nlohmann::json(number).dump();
    return *this;
  }
  JsonText& value(bool truth) {
    element();
    text_ += truth ? "true" : "false";
    return *this;
  }
  template <typename T>
  JsonText& member(std::string_view name, const T& v) {
    return key(name).value(v);
  }

  std::string take() { return std::move(text_); }

 private:
  // Before a value or a key: the comma after the one before, and the line of an indented one.
  void element() {
    if (std::exchange(keyed_, false) || levels_.empty()) return;
    if (!std::exchange(levels_.back(), char{0})) text_ += ',';
    newline();
  }
  void newline() {
    if (indent_ < 0) return;
    text_ += '\n';
    text_.append(levels_.size() * static_cast<size_t>(indent_), ' ');
  }

  int indent_;
  std::string text_;
  std::vector<char> levels_;  // of each open bracket, whether nothing is in it yet
  bool keyed_ = false;        // a key was written, its value not yet
};

// The document and its one buffer, as plain records: views and what fills each, accessors,
// materials and primitives. Its bytes are made once, in pieces, wherever the buffer ends up
// (base64 in the .gltf, the binary chunk of the .glb).
class Document {
 public:
  // Writes `count` items of a view from its item `first` on into `out`.
  using Fill = std::function<void(unsigned char* out, size_t first, size_t count)>;

  // Appends a view of `items` items of `itemBytes` bytes each (4-byte aligned) that `fill`
  // writes, and returns the view.
  int addView(size_t itemBytes, size_t items, int target, Fill fill) {
    size_ += (4 - size_ % 4) % 4;
    views_.push_back({size_, itemBytes, items, target, std::move(fill)});
    size_ += itemBytes * items;
    return static_cast<int>(views_.size() - 1);
  }

  int addAccessor(int view, size_t count, int componentType, const char* type,
                  std::optional<std::array<float, 3>> min = {},
                  std::optional<std::array<float, 3>> max = {}) {
    accessors_.push_back({view, count, componentType, type, min, max});
    return static_cast<int>(accessors_.size() - 1);
  }

  int addMaterial(const char* name, std::array<double, 4> colour) {
    materials_.push_back({name, colour});
    return static_cast<int>(materials_.size() - 1);
  }

  struct Primitive {
    int position, attribute, kind;  // the accessors of the vertices
    int indices, material, mode;
    std::vector<FeatureRange> features;
  };
  void addPrimitive(Primitive primitive) { primitives_.push_back(std::move(primitive)); }

  size_t size() const { return size_; }
  // Hands the buffer's size() bytes to `write` in pieces of a few dozen kilobytes: the views,
  // and zeros between them.
  void write(const ByteSink& write) const {
    constexpr size_t kPieceBytes = size_t{1} << 16;
    std::vector<unsigned char> piece(kPieceBytes);
    const auto bytes = [&piece](size_t count) {
      return std::string_view(reinterpret_cast<const char*>(piece.data()), count);
    };
    size_t at = 0;
    for (const View& view : views_) {
      std::fill_n(piece.begin(), view.offset - at, 0);
      if (view.offset > at) write(bytes(view.offset - at));
      const size_t perPiece = kPieceBytes / view.itemBytes;
      for (size_t first = 0; first < view.items; first += perPiece) {
        const size_t count = std::min(perPiece, view.items - first);
        view.fill(piece.data(), first, count);
        write(bytes(count * view.itemBytes));
      }
      at = view.offset + view.itemBytes * view.items;
    }
  }

  // The JSON, keys sorted: `indent` as nlohmann takes it (-1 compact), `uri` for a buffer
  // embedded in the text. A list with nothing in it is left out, as it was never made.
  std::string text(int indent, const std::string& uri = {}) const {
    JsonText out(indent);
    out.open('{');
    if (!accessors_.empty()) {
      out.key("accessors").open('[');
      for (const Accessor& a : accessors_) {
        out.open('{').member("bufferView", a.view).member("componentType", a.componentType);
        out.member("count", a.count);
        if (a.max) out.key("max").open('[').value(double{(*a.max)[0]});
        if (a.max) out.value(double{(*a.max)[1]}).value(double{(*a.max)[2]}).close(']');
        if (a.min) out.key("min").open('[').value(double{(*a.min)[0]});
        if (a.min) out.value(double{(*a.min)[1]}).value(double{(*a.min)[2]}).close(']');
        out.member("type", std::string_view(a.type)).close('}');
      }
      out.close(']');
    }
    out.key("asset").open('{').member("generator", std::string_view("outline2d"));
    out.member("version", std::string_view("2.0")).close('}');
    if (!views_.empty()) {
      out.key("bufferViews").open('[');
      for (const View& v : views_) {
        out.open('{').member("buffer", 0).member("byteLength", v.itemBytes * v.items);
        if (v.offset > 0) out.member("byteOffset", v.offset);
        out.member("target", v.target).close('}');
      }
      out.close(']');
    }
    out.key("buffers").open('[').open('{').member("byteLength", size_);
    out.member("name", std::string_view("mesh"));
    if (!uri.empty()) out.member("uri", std::string_view(uri));
    out.close('}').close(']');
    out.key("materials").open('[');
    for (const Material& m : materials_) {
      out.open('{').member("doubleSided", true).member("name", std::string_view(m.name));
      out.key("pbrMetallicRoughness").open('{').key("baseColorFactor").open('[');
      for (const double c : m.colour) out.value(c);
      out.close(']').member("metallicFactor", 0.0).close('}').close('}');
    }
    out.close(']');
    out.key("meshes").open('[').open('{').member("name", std::string_view("outline"));
    out.key("primitives").open('[');
    for (const Primitive& p : primitives_) {
      out.open('{').key("attributes").open('{').member("POSITION", p.position);
      out.member("_ATTRIBUTE", p.attribute).member("_KIND", p.kind).close('}');
      if (!p.features.empty()) {
        out.key("extras").open('{').key("features").open('[');
        for (const FeatureRange& range : p.features) {
          out.open('{').member("feature", range.feature).member("fillBegin", range.fillBegin);
          out.member("fillCount", range.fillCount).close('}');
        }
        out.close(']').close('}');
      }
      out.member("indices", p.indices).member("material", p.material).member("mode", p.mode);
      out.close('}');
    }
    out.close(']').close('}').close(']');
    out.key("nodes").open('[').open('{').member("mesh", 0).close('}').close(']');
    out.member("scene", 0);
    out.key("scenes").open('[').open('{').key("nodes").open('[').value(0).close(']');
    out.close('}').close(']');
    out.close('}');
    return out.take();
  }

 private:
  struct View {
    size_t offset, itemBytes, items;
    int target;
    Fill fill;
  };
  struct Accessor {
    int view;
    size_t count;
    int componentType;
    const char* type;
    std::optional<std::array<float, 3>> min, max;
  };
  struct Material {
    const char* name;
    std::array<double, 4> colour;
  };
  size_t size_ = 0;
  std::vector<View> views_;
  std::vector<Accessor> accessors_;
  std::vector<Material> materials_;
  std::vector<Primitive> primitives_;
};

// Accessor indices in the model, not vertex data.
struct VertexAccessors {
  int position, kind, attribute;
};

// The bounds of the positions, in float: picking the least and the greatest is exact. A
// function of its own, so that every bound stays in a register: inlined into the writer, two of
// them were kept in memory, a slow store and load each vertex.
[[gnu::noinline]] std::pair<std::array<float, 3>, std::array<float, 3>> PositionBounds(
    const std::vector<QuadVertex>& vertices) {
  if (vertices.empty()) return {{0, 0, 0}, {0, 0, 0}};
  float lowX = vertices.front().positionX, lowY = vertices.front().positionY;
  float lowZ = vertices.front().positionZ;
  float highX = lowX, highY = lowY, highZ = lowZ;
  for (const QuadVertex& v : vertices) {
    lowX = std::min(lowX, v.positionX);
    lowY = std::min(lowY, v.positionY);
    lowZ = std::min(lowZ, v.positionZ);
    highX = std::max(highX, v.positionX);
    highY = std::max(highY, v.positionY);
    highZ = std::max(highZ, v.positionZ);
  }
  return {{lowX, lowY, lowZ}, {highX, highY, highZ}};
}

VertexAccessors AddVertices(Document& document, const FilledMesh& mesh) {
  const std::vector<QuadVertex>& vertices = mesh.vertices;
  const size_t n = vertices.size();
  const auto [low, high] = PositionBounds(vertices);
  // `count` floats from the one at `offset` on, of each vertex in turn: positionX, Y and Z lie
  // side by side, and so do attributeX and Y. The count is a constant, so that each copy is a
  // move or two rather than a call.
  const auto add = [&]<size_t count>(size_t offset, std::integral_constant<size_t, count>) {
    constexpr size_t bytes = count * sizeof(float);
    return document.addView(
        bytes, n, kArrayBuffer,
        [&vertices, offset](unsigned char* out, size_t first, size_t items) {
          for (size_t i = first; i < first + items; ++i) {
            std::memcpy(out, reinterpret_cast<const unsigned char*>(&vertices[i]) + offset, bytes);
            out += bytes;
          }
        });
  };
  const int position = add(offsetof(QuadVertex, positionX), std::integral_constant<size_t, 3>());
  const int kind = add(offsetof(QuadVertex, vertexKind), std::integral_constant<size_t, 1>());
  const int attribute = add(offsetof(QuadVertex, attributeX), std::integral_constant<size_t, 2>());
  return {document.addAccessor(position, n, kFloat, "VEC3", low, high),
          document.addAccessor(kind, n, kFloat, "SCALAR"),
          document.addAccessor(attribute, n, kFloat, "VEC2")};
}

// `count` unsigned 32-bit indices, copied from `source`: the mesh's indices or the edges' ends,
// int32_t values that are never negative, which are their own uint32_t bits.
void AddPrimitive(Document& document, const VertexAccessors& vertices, const void* source,
                  size_t count, int mode, int material, std::vector<FeatureRange> features) {
  if (count == 0) return;
  const auto* indices = static_cast<const unsigned char*>(source);
  const int view = document.addView(sizeof(uint32_t), count, kElementArrayBuffer,
                                    [indices](unsigned char* out, size_t first, size_t items) {
                                      std::memcpy(out, indices + first * sizeof(uint32_t),
                                                  items * sizeof(uint32_t));
                                    });
  document.addPrimitive({vertices.position, vertices.attribute, vertices.kind,
                         document.addAccessor(view, count, kUnsignedInt, "SCALAR"), material, mode,
                         std::move(features)});
}

std::string Base64(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    const size_t left = std::min<size_t>(3, size - i);
    uint32_t group = uint32_t{bytes[i]} << 16;
    if (left > 1) group |= uint32_t{bytes[i + 1]} << 8;
    if (left > 2) group |= bytes[i + 2];
    for (size_t k = 0; k < 4; ++k) {
      out += k <= left ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
    }
  }
  return out;
}

// The container's words are little-endian.
void AppendWord(std::string& out, uint32_t word) {
  for (int byte = 0; byte < 4; ++byte) out += static_cast<char>(word >> (8 * byte) & 0xFF);
}

// The .glb: the JSON chunk, padded with spaces, then the buffer as the binary chunk, padded with
// zeros.
void Glb(Document& document, const ByteSink& write) {
  const std::string text = document.text(-1);
  const size_t textPadding = (4 - text.size() % 4) % 4;
  const size_t binPadding = (4 - document.size() % 4) % 4;
  const size_t bin = document.size() > 0 ? 8 + document.size() + binPadding : 0;
  const size_t length = 12 + 8 + text.size() + textPadding + bin;
  if (length > UINT32_MAX) throw std::runtime_error("the mesh is too large for a .glb");
  std::string head;
  head.reserve(20 + text.size() + textPadding + 8);
  head += "glTF";
  AppendWord(head, 2);
  AppendWord(head, static_cast<uint32_t>(length));
  AppendWord(head, static_cast<uint32_t>(text.size() + textPadding));
  AppendWord(head, 0x4E4F534A);  // "JSON"
  head += text;
  head.append(textPadding, ' ');
  if (bin > 0) {
    AppendWord(head, static_cast<uint32_t>(document.size() + binPadding));
    AppendWord(head, 0x004E4942);  // "BIN"
  }
  write(head);
  if (bin > 0) {
    document.write(write);
    write(std::string_view("\0\0\0", binPadding));
  }
}

// The meshes of the result as a document: each mesh three primitives over vertices of its own.
void AddMeshes(Document& document, const PipelineResult& result) {
  const int fillMaterial = document.addMaterial("fill", {0.55, 0.75, 0.95, 1});
  const int quadMaterial = document.addMaterial("edge quads", {0.95, 0.6, 0.2, 1});
  const int edgeMaterial = document.addMaterial("outline edges", {0.1, 0.1, 0.1, 1});
  for (const MeshPart& part : result.meshes) {
    const FilledMesh& filled = part.mesh;
    const VertexAccessors vertices = AddVertices(document, filled);
    const auto fillStart = static_cast<size_t>(filled.fillStart);
    const size_t fillEnd = std::min(fillStart + filled.fillCount, filled.indices.size());
    AddPrimitive(document, vertices, filled.indices.data() + fillStart, fillEnd - fillStart,
                 kTriangles, fillMaterial, part.features);
    AddPrimitive(document, vertices, filled.indices.data(),
                 std::min(fillStart, filled.indices.size()), kTriangles, quadMaterial, {});
    // An edge is its start and its end, side by side.
    AddPrimitive(document, vertices, part.model.edges.data(), part.model.edges.size() * 2, kLines,
                 edgeMaterial, {});
  }
}

}  // namespace

void WriteMeshGlb(const PipelineResult& result, const ByteSink& write) {
  Document document;
  AddMeshes(document, result);
  Glb(document, write);
}

std::string WriteMeshGltf(const PipelineResult& result, bool binary) {
  Document document;
  AddMeshes(document, result);
  std::string out;
  const ByteSink append = [&out](std::string_view piece) { out += piece; };
  if (binary) {
    out.reserve(document.size() + (size_t{1} << 16));
    Glb(document, append);
    return out;
  }
  out.reserve(document.size());
  document.write(append);
  return document.text(2,
                       "data:application/octet-stream;base64," +
                           Base64(reinterpret_cast<const unsigned char*>(out.data()), out.size())) +
         "\n";
}

}  // namespace outline2d::tool
