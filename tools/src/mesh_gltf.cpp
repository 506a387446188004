/*
 * Builds a glTF 2.0 document in memory and returns it as text or as binary. Vertex and index data
 * of all parts are packed into one buffer, described by views, which accessors in turn describe as
 * typed elements. Each part gets its own vertex accessors, shared by up to three primitives: fill
 * triangles, edge-quad triangles and outline lines. The Add helpers return positions in the
 * model's lists, since glTF objects refer to each other by index.
 */
#include <tiny_gltf.h>

#include <cstring>
#include <sstream>
#include <stdexcept>

#include "writers.h"

namespace outline2d::tool {

namespace {

// Appends `bytes` to the buffer (4-byte aligned) and returns the new buffer view.
int AddView(tinygltf::Model& model, const void* bytes, size_t size, int target) {
  // Buffer 0 must exist before the first call. glTF wants accessor data aligned to its component
  // size, which is 4 bytes for the floats and uint32_t indices stored here; after 6 bytes, two
  // zeros are added and the view starts at 8.
  std::vector<unsigned char>& data = model.buffers[0].data;
  while (data.size() % 4 != 0) data.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  // Taken after the padding and before the insertion, so it points at the first byte of this data.
  view.byteOffset = data.size();
  view.byteLength = size;
  view.target = target;
  const auto* begin = static_cast<const unsigned char*>(bytes);
  data.insert(data.end(), begin, begin + size);
  model.bufferViews.push_back(view);
  return static_cast<int>(model.bufferViews.size() - 1);
}

// `count` is in elements, not bytes or components: 4 positions of 3 floats have a count of 4. The
// limits are left empty except for positions, where glTF requires them.
int AddAccessor(tinygltf::Model& model, int view, size_t count, int componentType, int type,
                std::vector<double> min = {}, std::vector<double> max = {}) {
  tinygltf::Accessor accessor;
  accessor.bufferView = view;
  accessor.componentType = componentType;
  accessor.type = type;
  accessor.count = count;
  accessor.minValues = std::move(min);
  accessor.maxValues = std::move(max);
  model.accessors.push_back(accessor);
  return static_cast<int>(model.accessors.size() - 1);
}

int AddMaterial(tinygltf::Model& model, const char* name, std::vector<double> colour) {
  tinygltf::Material material;
  material.name = name;
  material.pbrMetallicRoughness.baseColorFactor = std::move(colour);
  // glTF's default is fully metallic, which would darken the flat colours in many viewers.
  material.pbrMetallicRoughness.metallicFactor = 0;
  // Keeps triangles visible from both sides, whatever their winding.
  material.doubleSided = true;
  model.materials.push_back(material);
  return static_cast<int>(model.materials.size() - 1);
}

// Accessor indices in the model, not vertex data.
struct VertexAccessors {
  int position, kind, attribute;
};

VertexAccessors AddVertices(tinygltf::Model& model, const FilledMesh& mesh) {
  const size_t n = mesh.vertices.size();
  std::vector<float> positions, kinds, attributes;
  std::vector<double> min(3, 0), max(3, 0);
  for (size_t i = 0; i < n; ++i) {
    const QuadVertex& v = mesh.vertices[i];
    const float p[3] = {v.positionX, v.positionY, v.positionZ};
    for (int axis = 0; axis < 3; ++axis) {
      // The first vertex seeds the limits. Starting from 0 instead would stretch the box to the
      // origin: for x values 5 and 8 the minimum must be 5. Without vertices both limits stay 0.
      min[axis] = i == 0 ? p[axis] : std::min<double>(min[axis], p[axis]);
      max[axis] = i == 0 ? p[axis] : std::max<double>(max[axis], p[axis]);
      positions.push_back(p[axis]);
    }
    kinds.push_back(v.vertexKind);
    attributes.push_back(v.attributeX);
    attributes.push_back(v.attributeY);
  }
  const auto add = [&](const std::vector<float>& values) {
    return AddView(model, values.data(), values.size() * sizeof(float),
                   TINYGLTF_TARGET_ARRAY_BUFFER);
  };
  // A braced list is evaluated left to right, so the views land in the buffer as positions, kinds,
  // attributes.
  return {
      AddAccessor(model, add(positions), n, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, min,
                  max),
      AddAccessor(model, add(kinds), n, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR),
      AddAccessor(model, add(attributes), n, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2)};
}

void AddPrimitive(tinygltf::Model& model, tinygltf::Mesh& mesh, const VertexAccessors& vertices,
                  const std::vector<uint32_t>& indices, int mode, int material,
                  tinygltf::Value::Object extras) {
  // glTF does not allow an accessor with no elements, so an empty index list gets no primitive at
  // all.
  if (indices.empty()) return;
  const int view = AddView(model, indices.data(), indices.size() * sizeof(uint32_t),
                           TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
  tinygltf::Primitive primitive;
  primitive.attributes["POSITION"] = vertices.position;
  // glTF reserves names with a leading underscore for application-specific attributes; a viewer
  // that does not know them can ignore them.
  primitive.attributes["_KIND"] = vertices.kind;
  primitive.attributes["_ATTRIBUTE"] = vertices.attribute;
  primitive.indices = AddAccessor(model, view, indices.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                  TINYGLTF_TYPE_SCALAR);
  primitive.mode = mode;
  primitive.material = material;
  if (!extras.empty()) primitive.extras = tinygltf::Value(std::move(extras));
  mesh.primitives.push_back(primitive);
}

// Copies [begin, end) while converting to the unsigned type glTF indices need. `end` is cut to the
// list's length, but `begin` must already lie within it.
std::vector<uint32_t> IndexRange(const std::vector<int32_t>& indices, size_t begin, size_t end) {
  return {indices.begin() + begin, indices.begin() + std::min(end, indices.size())};
}

}  // namespace

std::string WriteMeshGltf(const PipelineResult& result, bool binary) {
  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = "outline2d";
  // AddView writes to buffer 0, so it has to be there before any vertices are added.
  model.buffers.resize(1);
  tinygltf::Mesh mesh;
  mesh.name = "outline";
  const int fillMaterial = AddMaterial(model, "fill", {0.55, 0.75, 0.95, 1});
  const int quadMaterial = AddMaterial(model, "edge quads", {0.95, 0.6, 0.2, 1});
  const int edgeMaterial = AddMaterial(model, "outline edges", {0.1, 0.1, 0.1, 1});
  // Each mesh of the result is three primitives over vertices of its own.
  for (const MeshPart& part : result.meshes) {
    const FilledMesh& filled = part.mesh;
    const VertexAccessors vertices = AddVertices(model, filled);
    std::vector<uint32_t> outline;
    // Two indices per edge, the layout that line mode expects. They count from this part's first
    // vertex, so no offset for earlier parts is needed.
    for (const OutlineEdge& edge : part.model.edges) {
      outline.push_back(static_cast<uint32_t>(edge.start));
      outline.push_back(static_cast<uint32_t>(edge.end));
    }
    // Splits the index list: with fillStart 12 and fillCount 6, entries 0 to 11 are edge quads and
    // 12 to 17 are fill.
    const auto fillStart = static_cast<size_t>(filled.fillStart);
    tinygltf::Value::Object extras;
    // The feature ranges describe the fill, so they are attached to the fill primitive alone.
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
    AddPrimitive(model, mesh, vertices,
                 IndexRange(filled.indices, fillStart, fillStart + filled.fillCount),
                 TINYGLTF_MODE_TRIANGLES, fillMaterial, extras);
    AddPrimitive(model, mesh, vertices, IndexRange(filled.indices, 0, fillStart),
                 TINYGLTF_MODE_TRIANGLES, quadMaterial, {});
    AddPrimitive(model, mesh, vertices, outline, TINYGLTF_MODE_LINE, edgeMaterial, {});
  }
  model.buffers[0].name = "mesh";
  model.meshes.push_back(mesh);
  tinygltf::Node node;
  // The indices 0 here and below hold because exactly one mesh, one node and one scene are added.
  node.mesh = 0;
  model.nodes.push_back(node);
  tinygltf::Scene scene;
  scene.nodes.push_back(0);
  model.scenes.push_back(scene);
  model.defaultScene = 0;

  std::ostringstream out;
  tinygltf::TinyGLTF writer;
  // The last two arguments are pretty-printing and binary output, so text is indented and binary
  // is not.
  if (!writer.WriteGltfSceneToStream(&model, out, !binary, binary)) {
    throw std::runtime_error("the glTF writer failed");
  }
  return out.str();
}

}  // namespace outline2d::tool
