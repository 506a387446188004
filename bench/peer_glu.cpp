// GLU needs no GL context for tessellation.
#include <GL/glu.h>

#include <deque>
#include <vector>

#include "peers.h"

namespace outline2d::bench {
namespace {

// One tessellation's state, handed to the callbacks as their user data. In triangleCorners a value
// of 0 or more is an input point counted across the rings; a negative one is an entry of made.
struct GluRun {
  std::vector<GLdouble> coordinates;       // x, y, z per input point, alive until the end
  std::deque<std::vector<GLdouble>> made;  // points the tessellator made at crossings
  std::vector<int32_t> triangleCorners;    // index of the point of each triangle corner
};

void GLAPIENTRY OnBegin(GLenum, void*) {}
void GLAPIENTRY OnEnd(void*) {}
// Its presence makes GLU emit separate triangles only.
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}

// The vertex pointer carries a number, not an address, so it is cast back and must not be
// dereferenced.
void GLAPIENTRY OnVertex(void* vertex, void* run) {
  static_cast<GluRun*>(run)->triangleCorners.push_back(
      static_cast<int32_t>(reinterpret_cast<intptr_t>(vertex)));
}

// Names a new point by the negated size of made after the push: the first gets -1, the second -2.
// Input points start at 0, so the two ranges cannot meet.
void GLAPIENTRY OnCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data) {
  auto* run = static_cast<GluRun*>(data);
  run->made.push_back({coords[0], coords[1], coords[2]});
  *out = reinterpret_cast<void*>(static_cast<intptr_t>(-static_cast<int32_t>(run->made.size())));
}

using Callback = void(GLAPIENTRY*)();

void Tessellate(const Outline& outline, GluRun& run) {
  // All coordinates are stored before the first gluTessVertex call, because GLU keeps reading them
  // through the pointers it gets and growth of the vector would move them.
  run.coordinates.reserve(3 * static_cast<size_t>(outline.vertexCount()));
  for (const Ring& ring : outline.rings) {
    for (const Point2& p : ring) run.coordinates.insert(run.coordinates.end(), {p.x, p.y, 0.0});
  }
  GLUtesselator* tess = gluNewTess();
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  // All points have z = 0, so the plane's normal is given and GLU need not work it out from the
  // points.
  gluTessNormal(tess, 0, 0, 1);
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&OnBegin));
  gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(&OnEnd));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&OnEdgeFlag));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&OnVertex));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&OnCombine));
  gluTessBeginPolygon(tess, &run);
  // Runs on across rings: after a first ring of 4 points the second starts at index 4, coordinate
  // 12.
  intptr_t index = 0;
  for (const Ring& ring : outline.rings) {
    gluTessBeginContour(tess);
    for (size_t i = 0; i < ring.size(); ++i, ++index) {
      gluTessVertex(tess, &run.coordinates[3 * static_cast<size_t>(index)],
                    reinterpret_cast<void*>(index));
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
}

}  // namespace

int32_t TriangulateWithGlu(const Outline& outline) {
  GluRun run;
  Tessellate(outline, run);
  return static_cast<int32_t>(run.triangleCorners.size() / 3);
}

TriangleMesh GluTriangleMesh(const Outline& outline) {
  GluRun run;
  Tessellate(outline, run);
  TriangleMesh mesh{OutlineVertices(outline), {}};
  const auto inputCount = static_cast<int32_t>(mesh.vertices.size());
  for (const std::vector<GLdouble>& p : run.made) {
    mesh.vertices.push_back({static_cast<float>(p[0]), static_cast<float>(p[1]), 0.0f});
  }
  // Made points carry -1, -2, ... in the order they were made.
  for (int32_t corner : run.triangleCorners) {
    // With 10 input points, corner -1 becomes 10 and -2 becomes 11, just where the loop above
    // appended them.
    mesh.triangles.push_back(corner >= 0 ? corner : inputCount - 1 - corner);
  }
  return mesh;
}

}  // namespace outline2d::bench
