// Vertex fans and the constraint edge set (fans.cpp): the two questions the flips and the flood
// ask of the triangulation when the edge table cannot answer them.
//
// A fan lists the triangles around its owner as pairs of the other two corners, in the order of
// the corners (the sweep's orientation). The triangle (a, b, c) puts one pair in each corner's
// fan:
//
//            c
//           / \          fan(a): ... (b, c) ...
//          /   \         fan(b): ... (c, a) ...
//         a --- b        fan(c): ... (a, b) ...
//
// so the apex of the directed edge a->b (the c of the triangle that holds it) is the first
// member of the pair in b's fan that ends with a, and the triangle across a->b is the one that
// holds b->a, whose apex is found the same way in a's fan.
#pragma once

#include "fill/tess_types.h"

namespace outline2d {

// BuildConstraintSet sets halfEdgeCount and normalises the caller's edges; BuildFans then
// records the sweep's triangles in the fans.
void BuildConstraintSet(TessWorkspace* workspace, const NativeArray& edges, int32_t edgeCount);
void BuildFans(TessWorkspace* workspace);
void DisposeFans(TessWorkspace* workspace);
bool IsConstraintEdge(const TessWorkspace& workspace, PointIndex lo, PointIndex hi);
// The apex of a->b, or -1 when no triangle of the fans holds that direction.
PointIndex ApexOf(const TessWorkspace& workspace, PointIndex a, PointIndex b);
void FanAddTriangle(TessWorkspace* workspace, PointIndex a, PointIndex b, PointIndex c);
void FanRemoveTriangle(TessWorkspace* workspace, PointIndex a, PointIndex b, PointIndex c);
// The fan of `point`, failing as the fan records' checked access would past halfEdgeCount.
const VertexFan& FanOf(const TessWorkspace& workspace, PointIndex point);
inline const PointIndex* FanEntries(const TessWorkspace& workspace, const VertexFan& fan) {
  return workspace.fanPool.at + fan.start;
}

}  // namespace outline2d
