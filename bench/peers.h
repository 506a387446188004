// The libraries a user would pick instead of FillInterior, triangulating the same outlines with
// the same even-odd meaning of inside. Each call does the whole job as a user would: set up,
// triangulate, collect the triangles, release everything; it returns the triangle count.
#pragma once

#include <cstdint>
#include <vector>

#include "outlines.h"

namespace outline2d::bench {

// The GLU tessellator with the odd winding rule, triangles only (edge-flag callback set).
int32_t TriangulateWithGlu(const Outline& outline);

// The GLU triangulation as a mesh (input points, then the points made at crossings), used as
// the input of TriangleListToEdges.
struct TriangleMesh {
  std::vector<Vertex3> vertices;
  std::vector<int32_t> triangles;  // three indices per triangle
};
TriangleMesh GluTriangleMesh(const Outline& outline);

// CGAL's constrained Delaunay triangulation (exact predicates, inexact constructions) of the
// rings as constraints, keeping the faces at odd nesting depth from the infinite face.
int32_t TriangulateWithCgal(const Outline& outline);

}  // namespace outline2d::bench
