/*
 * Prepares library input from an outline in stages, each feeding the next: edges and shape starts,
 * then endpoints, quad vertices and quad indices. Where the library lacks a routine, a simpler
 * local substitute is used, so a mesh can still be built. The constructor lets exceptions through,
 * and callers that want a skipped benchmark must wrap it.
 */
#include "outline_mesh.h"

namespace outline2d::bench {
namespace {

// The edge list LineListToEdges makes of a closed line list: the lines read as pairs, one shape
// per ring. Used only while the library lacks LineListToEdges.
void EdgesOfRings(const Outline& outline, std::vector<OutlineEdge>& edges,
                  std::vector<int32_t>& shapeStarts) {
  const std::vector<int32_t> lines = ClosedLineList(outline);
  for (size_t i = 0; i + 1 < lines.size(); i += 2) edges.push_back({lines[i], lines[i + 1]});
  // A closed ring has as many edges as points, so the running point count is also the index of the
  // next ring's first edge: rings of 4 and 3 give starts 0 and 4.
  int32_t first = 0;
  for (const Ring& ring : outline.rings) {
    shapeStarts.push_back(first);
    first += static_cast<int32_t>(ring.size());
  }
}

// The three are tested together because the constructor calls them one after another, and a
// partial set could not complete the mesh.
bool HasQuadRoutines() {
  const host::Exports& exports = host::Host::Instance().exports();
  return exports.pairEdgeEndpoints != nullptr && exports.buildQuadVertices != nullptr &&
         exports.buildQuadIndices != nullptr;
}

std::vector<QuadVertex> OutlineVerticesAlone(const std::vector<Vertex3>& vertices) {
  std::vector<QuadVertex> mesh;
  mesh.reserve(vertices.size());
  for (const Vertex3& v : vertices) mesh.push_back({v.x, v.y, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f});
  return mesh;
}

}  // namespace

void BuildEdgeModel(const Outline& outline, HostArray<OutlineEdge>& edges,
                    HostArray<int32_t>& shapeStarts) {
  if (host::Host::Instance().exports().lineListToEdges == nullptr) {
    EdgesOfRings(outline, edges.data(), shapeStarts.data());
    return;
  }
  HostArray<int32_t> lines(ClosedLineList(outline));
  EdgeModel model = LineListToEdges(lines);
  edges.data() = model.edges.vector();
  shapeStarts.data() = model.shapeStarts.vector();
}

OutlineMesh::OutlineMesh(const Outline& outline) : vertices(OutlineVertices(outline)) {
  BuildEdgeModel(outline, edges, shapeStarts);

  hasQuads = HasQuadRoutines();
  if (!hasQuads) {
    quadVertices.data() = OutlineVerticesAlone(vertices.data());
    return;
  }
  // Four vertices and four edges make 4 + 16 = 20 mesh vertices. The arrays are sized here because
  // the routines write into them without resizing.
  const size_t meshVertexCount = vertices.data().size() + 4 * edges.data().size();
  HostArray<Point2> endpoints{std::vector<Point2>(meshVertexCount)};
  PairEdgeEndpoints(vertices, edges, endpoints);
  quadVertices.data().resize(meshVertexCount);
  // Takes the endpoints written by the previous call as its attributes, so the two calls cannot be
  // swapped.
  BuildQuadVertices(vertices, edges, endpoints, quadVertices);
  quadIndices.data().resize(9 * edges.data().size());
  BuildQuadIndices(vertices, edges, shapeStarts, quadIndices);
}

}  // namespace outline2d::bench
