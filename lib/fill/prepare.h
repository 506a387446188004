// The fill problem as the tessellator is given it. Outline data often repeats points, touches
// itself or overlaps collinearly, and lies far from the origin, and FillInterior's point list
// can hold entries that no edge uses; the sweep and the circle test cannot take any of these, so
// FillInterior hands the tessellator a prepared copy. An input that has none of them is handed
// on unchanged.
#pragma once

#include "fill/tess_types.h"

namespace outline2d {

struct FillProblem {
  NativeArray points;      // untranslated: the fill vertices are written from these
  NativeArray edges;       // rewritten in place by the tessellator
  NativeArray tessPoints;  // what the tessellator works on
  bool ownsPoints;
  bool ownsEdges;
  bool translated;  // tessPoints is a translated copy of points
};

// Points that no edge uses dropped, then duplicates merged, then edges split and cancelled, then
// the translation (the steps are in prepare_steps.h). Each step leaves its input alone when it
// has nothing to change, and otherwise creates new arrays with the label `label`: the problem
// borrows the given arrays wherever no step changed them.
FillProblem PrepareFillProblem(const NativeArray& points, const NativeArray& edges, int32_t label);
void DisposeFillProblem(FillProblem* problem);

}  // namespace outline2d
