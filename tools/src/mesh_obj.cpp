/*
 * Writes the result as Wavefront OBJ text: a comment header with totals, then for each mesh its
 * vertices and two face groups, edge quads and fill. OBJ has one vertex numbering for the whole
 * file, so a running base turns each mesh's own indices into file-wide ones.
 */
#include <algorithm>
#include <sstream>

#include "writers.h"

namespace outline2d::tool {

namespace {

void WriteFaces(std::ostream& out, const std::vector<int32_t>& indices, size_t begin, size_t end,
                size_t base) {
  end = std::min(end, indices.size());
  // Steps by whole triangles; one or two indices left over at the end are not written.
  for (size_t i = begin; i + 2 < end; i += 3) {
    // OBJ numbers vertices from 1.
    out << "f " << base + indices[i] + 1 << ' ' << base + indices[i + 1] + 1 << ' '
        << base + indices[i + 2] + 1 << '\n';
  }
}

}  // namespace

std::string WriteMeshObj(const PipelineResult& result) {
  size_t vertices = 0, quads = 0, fills = 0;
  for (const MeshPart& part : result.meshes) {
    vertices += part.mesh.vertices.size();
    // Both fields count indices, three to a triangle.
    quads += part.mesh.fillStart / 3;
    fills += part.mesh.fillCount / 3;
  }
  std::ostringstream out;
  out << "# outline2d mesh: " << vertices << " vertices, " << quads << " edge-quad triangles, "
      << fills << " fill triangles\n";
  out << "# The edge quads have no width here: their corners sit on the outline, and a renderer\n"
         "# widens them by the vertex kind and the other end of the edge (see the JSON or glTF "
         "output).\n";
  size_t base = 0;  // OBJ numbers the vertices of all objects together
  for (size_t m = 0; m < result.meshes.size(); ++m) {
    const FilledMesh& mesh = result.meshes[m].mesh;
    if (result.meshes.size() > 1) out << "o mesh_" << m << '\n';
    for (const QuadVertex& v : mesh.vertices) {
      out << "v " << FloatText(v.positionX) << ' ' << FloatText(v.positionY) << ' '
          << FloatText(v.positionZ) << '\n';
    }
    out << "g edge_quads\n";
    WriteFaces(out, mesh.indices, 0, static_cast<size_t>(mesh.fillStart), base);
    out << "g fill\n";
    WriteFaces(out, mesh.indices, static_cast<size_t>(mesh.fillStart),
               static_cast<size_t>(mesh.fillStart) + mesh.fillCount, base);
    // Moved on after the faces, which still need the old value. If mesh 0 has 4 vertices, index 2
    // of mesh 1 is written as 4 + 2 + 1 = 7.
    base += mesh.vertices.size();
  }
  return out.str();
}

}  // namespace outline2d::tool
