#include <tiny_gltf.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <streambuf>

#include "writers.h"

namespace outline2d::tool {

namespace {

// The buffer as its views and what fills each: the model is built with the views laid out, and
// their bytes are written once, wherever the buffer ends up (the model's own data for a .gltf,
// the .glb file itself).
class BufferLayout {
 public:
  using Fill = std::function<void(unsigned char*)>;

  // Appends a view of `size` bytes (4-byte aligned) that `fill` writes, and returns the view.
  int addView(tinygltf::Model& model, size_t size, int target, Fill fill) {
    size_ += (4 - size_ % 4) % 4;
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = size_;
    view.byteLength = size;
    view.target = target;
    model.bufferViews.push_back(view);
    fills_.push_back({size_, std::move(fill)});
    size_ += size;
    return static_cast<int>(model.bufferViews.size() - 1);
  }
  size_t size() const { return size_; }
  // Writes every view into `buffer`, which holds size() bytes, zero between the views.
  void write(unsigned char* buffer) const {
    for (const auto& [offset, fill] : fills_) fill(buffer + offset);
  }

 private:
  size_t size_ = 0;
  std::vector<std::pair<size_t, Fill>> fills_;
};

int AddAccessor(tinygltf::Model& model, int view, size_t count, int componentType, int type,
                std::vector<double> min = {}, std::vector<double> max = {}) {
  tinygltf::Accessor accessor;
  accessor.bufferView = view;
  accessor.componentType = componentType;
  accessor.type = type;
  accessor.count = count;
  accessor.minValues = std::move(min);
  accessor.maxValues = std::move(max);
  model.accessors.push_back(std::move(accessor));
  return static_cast<int>(model.accessors.size() - 1);
}

int AddMaterial(tinygltf::Model& model, const char* name, std::vector<double> colour) {
  tinygltf::Material material;
  material.name = name;
  material.pbrMetallicRoughness.baseColorFactor = std::move(colour);
  material.pbrMetallicRoughness.metallicFactor = 0;
  material.doubleSided = true;
  model.materials.push_back(material);
  return static_cast<int>(model.materials.size() - 1);
}

struct VertexAccessors {
  int position, kind, attribute;
};

VertexAccessors AddVertices(tinygltf::Model& model, BufferLayout& layout, const FilledMesh& mesh) {
  const std::vector<QuadVertex>& vertices = mesh.vertices;
  const size_t n = vertices.size();
  // The bounds of the positions, in float: picking the least and the greatest is exact.
  float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  if (n > 0) {
    const QuadVertex& first = vertices.front();
    low[0] = high[0] = first.positionX;
    low[1] = high[1] = first.positionY;
    low[2] = high[2] = first.positionZ;
  }
  for (const QuadVertex& v : vertices) {
    low[0] = std::min(low[0], v.positionX);
    low[1] = std::min(low[1], v.positionY);
    low[2] = std::min(low[2], v.positionZ);
    high[0] = std::max(high[0], v.positionX);
    high[1] = std::max(high[1], v.positionY);
    high[2] = std::max(high[2], v.positionZ);
  }
  std::vector<double> min(low, low + 3), max(high, high + 3);
  // `count` floats from the one at `offset` on, of each vertex in turn: positionX, Y and Z lie
  // side by side, and so do attributeX and Y.
  const auto add = [&](size_t offset, size_t count) {
    const size_t bytes = count * sizeof(float);
    return layout.addView(model, n * bytes, TINYGLTF_TARGET_ARRAY_BUFFER,
                          [&vertices, offset, bytes](unsigned char* out) {
                            for (const QuadVertex& v : vertices) {
                              std::memcpy(out, reinterpret_cast<const unsigned char*>(&v) + offset,
                                          bytes);
                              out += bytes;
                            }
                          });
  };
  return {
      AddAccessor(model, add(offsetof(QuadVertex, positionX), 3), n, TINYGLTF_COMPONENT_TYPE_FLOAT,
                  TINYGLTF_TYPE_VEC3, std::move(min), std::move(max)),
      AddAccessor(model, add(offsetof(QuadVertex, vertexKind), 1), n, TINYGLTF_COMPONENT_TYPE_FLOAT,
                  TINYGLTF_TYPE_SCALAR),
      AddAccessor(model, add(offsetof(QuadVertex, attributeX), 2), n, TINYGLTF_COMPONENT_TYPE_FLOAT,
                  TINYGLTF_TYPE_VEC2)};
}

// `count` unsigned 32-bit indices, copied from `source`: the mesh's indices or the edges' ends,
// int32_t values that are never negative, which are their own uint32_t bits.
void AddPrimitive(tinygltf::Model& model, BufferLayout& layout, tinygltf::Mesh& mesh,
                  const VertexAccessors& vertices, const void* source, size_t count, int mode,
                  int material, tinygltf::Value::Object extras) {
  if (count == 0) return;
  const size_t bytes = count * sizeof(uint32_t);
  const int view =
      layout.addView(model, bytes, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER,
                     [source, bytes](unsigned char* out) { std::memcpy(out, source, bytes); });
  tinygltf::Primitive& primitive = mesh.primitives.emplace_back();
  primitive.attributes["POSITION"] = vertices.position;
  primitive.attributes["_KIND"] = vertices.kind;
  primitive.attributes["_ATTRIBUTE"] = vertices.attribute;
  primitive.indices =
      AddAccessor(model, view, count, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR);
  primitive.mode = mode;
  primitive.material = material;
  if (!extras.empty()) primitive.extras = tinygltf::Value(std::move(extras));
}

// A stream buffer that appends to a string, so that the output is built in place, without the
// regrowth and the closing copy of std::ostringstream.
class StringSink : public std::streambuf {
 public:
  explicit StringSink(std::string& out) : out_(out) {}

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    out_.append(bytes, static_cast<size_t>(count));
    return count;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) out_ += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }

 private:
  std::string& out_;
};

// tinygltf's serialisation of the model: a .gltf with the buffer embedded, or a .glb.
std::string Serialised(const tinygltf::Model& model, bool binary, size_t reserve) {
  std::string bytes;
  bytes.reserve(reserve);
  StringSink sink(bytes);
  std::ostream out(&sink);
  tinygltf::TinyGLTF writer;
  if (!writer.WriteGltfSceneToStream(&model, out, !binary, binary)) {
    throw std::runtime_error("the glTF writer failed");
  }
  return bytes;
}

// The container's words are little-endian.
void AppendWord(std::string& out, uint32_t word) {
  for (int byte = 0; byte < 4; ++byte) out += static_cast<char>(word >> (8 * byte) & 0xFF);
}

uint32_t Word(const std::string& bytes, size_t at) {
  uint32_t word = 0;
  for (int byte = 3; byte >= 0; --byte) {
    word = word << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(byte)]);
  }
  return word;
}

// The .glb as tinygltf writes it (its JSON chunk, padded with spaces, then the buffer as the
// binary chunk, padded with zeros), but with the buffer written once, straight into the file:
// tinygltf would take the buffer in the model, copy it and write the copy out, three times its
// megabytes in all. tinygltf writes the JSON of the model without the buffer's bytes, which
// gives the buffer no length; its length goes into the buffer's entry.
std::string Glb(const tinygltf::Model& model, const BufferLayout& layout) {
  const std::string container = Serialised(model, true, 1 << 16);
  // The container without a buffer: a 12-byte header, the JSON chunk's length and type, the
  // JSON padded with spaces.
  const std::string entry = R"("buffers":[{"byteLength":0,"name":"mesh"}])";
  const size_t chunk = container.size() >= 20 ? Word(container, 12) : 0;
  std::string text = container.substr(0, 4) == "glTF" && container.size() >= 20 + chunk
                         ? container.substr(20, chunk)
                         : std::string();
  text.erase(text.find_last_not_of(' ') + 1);
  const size_t entryAt = text.find(entry);
  if (entryAt == std::string::npos || text.find(entry, entryAt + 1) != std::string::npos) {
    throw std::runtime_error("the glTF writer failed");
  }
  text.replace(entryAt + entry.find('0'), 1, std::to_string(layout.size()));

  const size_t textPadding = (4 - text.size() % 4) % 4;
  const size_t binPadding = (4 - layout.size() % 4) % 4;
  const size_t bin = layout.size() > 0 ? 8 + layout.size() + binPadding : 0;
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
    AppendWord(out, static_cast<uint32_t>(layout.size() + binPadding));
    AppendWord(out, 0x004E4942);  // "BIN"
    const size_t start = out.size();
    out.resize(start + layout.size() + binPadding, '\0');
    layout.write(reinterpret_cast<unsigned char*>(out.data() + start));
  }
  return out;
}

}  // namespace

std::string WriteMeshGltf(const PipelineResult& result, bool binary) {
  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = "outline2d";
  model.buffers.resize(1);
  tinygltf::Mesh mesh;
  mesh.name = "outline";
  const int fillMaterial = AddMaterial(model, "fill", {0.55, 0.75, 0.95, 1});
  const int quadMaterial = AddMaterial(model, "edge quads", {0.95, 0.6, 0.2, 1});
  const int edgeMaterial = AddMaterial(model, "outline edges", {0.1, 0.1, 0.1, 1});
  BufferLayout layout;
  // Each mesh of the result is three primitives over vertices of its own.
  for (const MeshPart& part : result.meshes) {
    const FilledMesh& filled = part.mesh;
    const VertexAccessors vertices = AddVertices(model, layout, filled);
    const auto fillStart = static_cast<size_t>(filled.fillStart);
    const size_t fillEnd = std::min(fillStart + filled.fillCount, filled.indices.size());
    tinygltf::Value::Object extras;
    if (!part.features.empty()) {
      tinygltf::Value::Array ranges;
      for (const FeatureRange& range : part.features) {
        tinygltf::Value::Object entry;
        entry["feature"] = tinygltf::Value(range.feature);
        entry["fillBegin"] = tinygltf::Value(range.fillBegin);
        entry["fillCount"] = tinygltf::Value(range.fillCount);
        ranges.emplace_back(std::move(entry));
      }
      extras["features"] = tinygltf::Value(std::move(ranges));
    }
    AddPrimitive(model, layout, mesh, vertices, filled.indices.data() + fillStart,
                 fillEnd - fillStart, TINYGLTF_MODE_TRIANGLES, fillMaterial, std::move(extras));
    AddPrimitive(model, layout, mesh, vertices, filled.indices.data(),
                 std::min(fillStart, filled.indices.size()), TINYGLTF_MODE_TRIANGLES, quadMaterial,
                 {});
    // An edge is its start and its end, side by side.
    AddPrimitive(model, layout, mesh, vertices, part.model.edges.data(),
                 part.model.edges.size() * 2, TINYGLTF_MODE_LINE, edgeMaterial, {});
  }
  model.buffers[0].name = "mesh";
  model.meshes.push_back(std::move(mesh));
  tinygltf::Node node;
  node.mesh = 0;
  model.nodes.push_back(node);
  tinygltf::Scene scene;
  scene.nodes.push_back(0);
  model.scenes.push_back(scene);
  model.defaultScene = 0;

  if (binary) return Glb(model, layout);
  std::vector<unsigned char>& data = model.buffers[0].data;
  data.resize(layout.size());
  layout.write(data.data());
  // Room for the buffer in base64 and the JSON around it.
  return Serialised(model, false, layout.size() / 3 * 4 + (1 << 16));
}

}  // namespace outline2d::tool
