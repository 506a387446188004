#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <type_traits>

#include "writers.h"

namespace outline2d::tool {

namespace {

using nlohmann::json;

// The glTF constants the writer uses.
constexpr int kFloat = 5126, kUnsignedInt = 5125;                 // component types
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;  // buffer view targets
constexpr int kLines = 1, kTriangles = 4;                         // primitive modes

// The document and its one buffer, as views and what fills each: the JSON is built with the
// views laid out, and their bytes are made once, in pieces, wherever the buffer ends up (base64
// in the .gltf, the binary chunk of the .glb). The JSON's objects keep their keys sorted, as
// glTF files from this tool always had them.
class Document {
 public:
  // Writes `count` items of a view from its item `first` on into `out`.
  using Fill = std::function<void(unsigned char* out, size_t first, size_t count)>;

  // Appends a view of `items` items of `itemBytes` bytes each (4-byte aligned) that `fill`
  // writes, and returns the view.
  int addView(size_t itemBytes, size_t items, int target, Fill fill) {
    size_ += (4 - size_ % 4) % 4;
    const size_t size = itemBytes * items;
    json view = {{"buffer", 0}, {"byteLength", size}, {"target", target}};
    if (size_ > 0) view["byteOffset"] = size_;
    json_["bufferViews"].push_back(std::move(view));
    views_.push_back({size_, itemBytes, items, std::move(fill)});
    size_ += size;
    return static_cast<int>(json_["bufferViews"].size() - 1);
  }

  int addAccessor(int view, size_t count, int componentType, const char* type,
                  const std::array<float, 3>* min = nullptr,
                  const std::array<float, 3>* max = nullptr) {
    json accessor = {
        {"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}};
    // As doubles: each float's exact value, in its shortest decimal form.
    if (min) accessor["min"] = {double{(*min)[0]}, double{(*min)[1]}, double{(*min)[2]}};
    if (max) accessor["max"] = {double{(*max)[0]}, double{(*max)[1]}, double{(*max)[2]}};
    json_["accessors"].push_back(std::move(accessor));
    return static_cast<int>(json_["accessors"].size() - 1);
  }

  int addMaterial(const char* name, std::array<double, 4> colour) {
    json_["materials"].push_back(
        {{"doubleSided", true},
         {"name", name},
         {"pbrMetallicRoughness", {{"baseColorFactor", colour}, {"metallicFactor", 0.0}}}});
    return static_cast<int>(json_["materials"].size() - 1);
  }

  json& primitives() { return json_["meshes"][0]["primitives"]; }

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

  // The JSON, with the buffer's entry: `uri` for a buffer embedded in the text.
  std::string text(int indent, const std::string& uri = {}) {
    json buffer = {{"byteLength", size_}, {"name", "mesh"}};
    if (!uri.empty()) buffer["uri"] = uri;
    json_["buffers"] = json::array({std::move(buffer)});
    return json_.dump(indent);
  }

 private:
  json json_ = {{"asset", {{"generator", "outline2d"}, {"version", "2.0"}}},
                {"meshes", {{{"name", "outline"}, {"primitives", json::array()}}}},
                {"nodes", {{{"mesh", 0}}}},
                {"scene", 0},
                {"scenes", {{{"nodes", {0}}}}}};
  struct View {
    size_t offset, itemBytes, items;
    Fill fill;
  };
  size_t size_ = 0;
  std::vector<View> views_;
};

struct VertexAccessors {
  int position, kind, attribute;
};

VertexAccessors AddVertices(Document& document, const FilledMesh& mesh) {
  const std::vector<QuadVertex>& vertices = mesh.vertices;
  const size_t n = vertices.size();
  // The bounds of the positions, in float: picking the least and the greatest is exact.
  std::array<float, 3> low = {0, 0, 0}, high = {0, 0, 0};
  if (n > 0) {
    const QuadVertex& first = vertices.front();
    low = high = {first.positionX, first.positionY, first.positionZ};
  }
  for (const QuadVertex& v : vertices) {
    low = {std::min(low[0], v.positionX), std::min(low[1], v.positionY),
           std::min(low[2], v.positionZ)};
    high = {std::max(high[0], v.positionX), std::max(high[1], v.positionY),
            std::max(high[2], v.positionZ)};
  }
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
  return {document.addAccessor(position, n, kFloat, "VEC3", &low, &high),
          document.addAccessor(kind, n, kFloat, "SCALAR"),
          document.addAccessor(attribute, n, kFloat, "VEC2")};
}

// `count` unsigned 32-bit indices, copied from `source`: the mesh's indices or the edges' ends,
// int32_t values that are never negative, which are their own uint32_t bits.
void AddPrimitive(Document& document, const VertexAccessors& vertices, const void* source,
                  size_t count, int mode, int material, json extras) {
  if (count == 0) return;
  const auto* indices = static_cast<const unsigned char*>(source);
  const int view = document.addView(sizeof(uint32_t), count, kElementArrayBuffer,
                                    [indices](unsigned char* out, size_t first, size_t items) {
                                      std::memcpy(out, indices + first * sizeof(uint32_t),
                                                  items * sizeof(uint32_t));
                                    });
  json primitive = {{"attributes",
                     {{"POSITION", vertices.position},
                      {"_ATTRIBUTE", vertices.attribute},
                      {"_KIND", vertices.kind}}},
                    {"indices", document.addAccessor(view, count, kUnsignedInt, "SCALAR")},
                    {"material", material},
                    {"mode", mode}};
  if (!extras.empty()) primitive["extras"] = std::move(extras);
  document.primitives().push_back(std::move(primitive));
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
    json extras = json::object();
    for (const FeatureRange& range : part.features) {
      extras["features"].push_back({{"feature", range.feature},
                                    {"fillBegin", range.fillBegin},
                                    {"fillCount", range.fillCount}});
    }
    AddPrimitive(document, vertices, filled.indices.data() + fillStart, fillEnd - fillStart,
                 kTriangles, fillMaterial, std::move(extras));
    AddPrimitive(document, vertices, filled.indices.data(),
                 std::min(fillStart, filled.indices.size()), kTriangles, quadMaterial,
                 json::object());
    // An edge is its start and its end, side by side.
    AddPrimitive(document, vertices, part.model.edges.data(), part.model.edges.size() * 2, kLines,
                 edgeMaterial, json::object());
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
