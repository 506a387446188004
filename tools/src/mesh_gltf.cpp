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
// views laid out, and their bytes are written once, wherever the buffer ends up (base64 in the
// .gltf, the binary chunk of the .glb). The JSON's objects keep their keys sorted, as glTF
// files from this tool always had them.
class Document {
 public:
  using Fill = std::function<void(unsigned char*)>;

  // Appends a view of `size` bytes (4-byte aligned) that `fill` writes, and returns the view.
  int addView(size_t size, int target, Fill fill) {
    size_ += (4 - size_ % 4) % 4;
    json view = {{"buffer", 0}, {"byteLength", size}, {"target", target}};
    if (size_ > 0) view["byteOffset"] = size_;
    json_["bufferViews"].push_back(std::move(view));
    fills_.push_back({size_, std::move(fill)});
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
  // Writes every view into `buffer`, which holds size() bytes, zero between the views.
  void write(unsigned char* buffer) const {
    for (const auto& [offset, fill] : fills_) fill(buffer + offset);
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
  size_t size_ = 0;
  std::vector<std::pair<size_t, Fill>> fills_;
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
    return document.addView(n * bytes, kArrayBuffer, [&vertices, offset](unsigned char* out) {
      for (const QuadVertex& v : vertices) {
        std::memcpy(out, reinterpret_cast<const unsigned char*>(&v) + offset, bytes);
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
  const size_t bytes = count * sizeof(uint32_t);
  const int view =
      document.addView(bytes, kElementArrayBuffer,
                       [source, bytes](unsigned char* out) { std::memcpy(out, source, bytes); });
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
// zeros, its bytes written once, straight into the file's.
std::string Glb(Document& document) {
  const std::string text = document.text(-1);
  const size_t textPadding = (4 - text.size() % 4) % 4;
  const size_t binPadding = (4 - document.size() % 4) % 4;
  const size_t bin = document.size() > 0 ? 8 + document.size() + binPadding : 0;
  const size_t length = 12 + 8 + text.size() + textPadding + bin;
  if (length > UINT32_MAX) throw std::runtime_error("the mesh is too large for a .glb");
  std::string out;
  out.reserve(length);
  out += "glTF";
  AppendWord(out, 2);
  AppendWord(out, static_cast<uint32_t>(length));
  AppendWord(out, static_cast<uint32_t>(text.size() + textPadding));
  AppendWord(out, 0x4E4F534A);  // "JSON"
  out += text;
  out.append(textPadding, ' ');
  if (bin > 0) {
    AppendWord(out, static_cast<uint32_t>(document.size() + binPadding));
    AppendWord(out, 0x004E4942);  // "BIN"
    const size_t start = out.size();
    out.resize(start + document.size() + binPadding, '\0');
    document.write(reinterpret_cast<unsigned char*>(out.data() + start));
  }
  return out;
}

}  // namespace

std::string WriteMeshGltf(const PipelineResult& result, bool binary) {
  Document document;
  const int fillMaterial = document.addMaterial("fill", {0.55, 0.75, 0.95, 1});
  const int quadMaterial = document.addMaterial("edge quads", {0.95, 0.6, 0.2, 1});
  const int edgeMaterial = document.addMaterial("outline edges", {0.1, 0.1, 0.1, 1});
  // Each mesh of the result is three primitives over vertices of its own.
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
  if (binary) return Glb(document);
  std::vector<unsigned char> buffer(document.size());
  document.write(buffer.data());
  return document.text(
             2, "data:application/octet-stream;base64," + Base64(buffer.data(), buffer.size())) +
         "\n";
}

}  // namespace outline2d::tool
