#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>

#include <array>
#include <list>
#include <vector>

#include "peers.h"

namespace outline2d::bench {
namespace {

struct FaceInfo {
  int nesting = -1;  // -1: not reached yet
  bool inside() const { return nesting % 2 == 1; }
};

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_2<Kernel>;
using FaceBaseInfo = CGAL::Triangulation_face_base_with_info_2<FaceInfo, Kernel>;
using FaceBase = CGAL::Constrained_triangulation_face_base_2<Kernel, FaceBaseInfo>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
// Sample outlines may touch or cross themselves: constraints may intersect.
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;

// Gives `start` and every face reachable from it without crossing a constraint the nesting
// level `level`; the faces across a constraint are queued in `border` for the next level.
void FloodLevel(Cdt& cdt, Cdt::Face_handle start, int level, std::list<Cdt::Edge>& border) {
  if (start->info().nesting != -1) return;
  std::list<Cdt::Face_handle> queue{start};
  while (!queue.empty()) {
    Cdt::Face_handle face = queue.front();
    queue.pop_front();
    if (face->info().nesting != -1) continue;
    face->info().nesting = level;
    for (int i = 0; i < 3; ++i) {
      Cdt::Face_handle next = face->neighbor(i);
      if (next->info().nesting != -1) continue;
      if (cdt.is_constrained(Cdt::Edge(face, i))) {
        border.push_back(Cdt::Edge(face, i));
      } else {
        queue.push_back(next);
      }
    }
  }
}

// Nesting levels from the infinite face inward: odd levels are inside (even-odd).
void MarkNesting(Cdt& cdt) {
  std::list<Cdt::Edge> border;
  FloodLevel(cdt, cdt.infinite_face(), 0, border);
  while (!border.empty()) {
    const Cdt::Edge edge = border.front();
    border.pop_front();
    Cdt::Face_handle across = edge.first->neighbor(edge.second);
    if (across->info().nesting == -1) {
      FloodLevel(cdt, across, edge.first->info().nesting + 1, border);
    }
  }
}

}  // namespace

int32_t TriangulateWithCgal(const Outline& outline) {
  Cdt cdt;
  std::vector<Kernel::Point_2> points;
  for (const Ring& ring : outline.rings) {
    points.clear();
    for (const Point2& p : ring) points.emplace_back(p.x, p.y);
    cdt.insert_constraint(points.begin(), points.end(), /*close=*/true);
  }
  MarkNesting(cdt);
  // The triangles as a user would take them out: three corner points each.
  std::vector<std::array<Kernel::Point_2, 3>> triangles;
  for (Cdt::Face_handle face : cdt.finite_face_handles()) {
    if (face->info().inside()) {
      triangles.push_back(
          {face->vertex(0)->point(), face->vertex(1)->point(), face->vertex(2)->point()});
    }
  }
  return static_cast<int32_t>(triangles.size());
}

}  // namespace outline2d::bench
