#include <algorithm>
#include <sstream>

#include "writers.h"

namespace outline2d::tool {

namespace {

void WriteFaces(std::ostream& out, const std::vector<int32_t>& indices, size_t begin, size_t end) {
  end = std::min(end, indices.size());
  for (size_t i = begin; i + 2 < end; i += 3) {
    // OBJ numbers vertices from 1.
    out << "f " << indices[i] + 1 << ' ' << indices[i + 1] + 1 << ' ' << indices[i + 2] + 1 << '\n';
  }
}

}  // namespace

std::string WriteMeshObj(const PipelineResult& result) {
  const FilledMesh& mesh = result.mesh;
  std::ostringstream out;
  out << "# outline2d mesh: " << mesh.vertices.size() << " vertices, " << mesh.fillStart / 3
      << " edge-quad triangles, " << mesh.fillCount / 3 << " fill triangles\n";
  out << "# The edge quads have no width here: their corners sit on the outline, and a renderer\n"
         "# widens them by the vertex kind and the other end of the edge (see the JSON or glTF "
         "output).\n";
  for (const QuadVertex& v : mesh.vertices) {
    out << "v " << FloatText(v.positionX) << ' ' << FloatText(v.positionY) << ' '
        << FloatText(v.positionZ) << '\n';
  }
  out << "g edge_quads\n";
  WriteFaces(out, mesh.indices, 0, static_cast<size_t>(mesh.fillStart));
  out << "g fill\n";
  WriteFaces(out, mesh.indices, static_cast<size_t>(mesh.fillStart),
             static_cast<size_t>(mesh.fillStart) + mesh.fillCount);
  return out.str();
}

}  // namespace outline2d::tool
