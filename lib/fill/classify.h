// Interior classification (classify.cpp): the flood that keeps the triangles inside the
// outlines by the even-odd rule.
#pragma once

#include "fill/tess_types.h"

namespace outline2d {

// The final triangles in sorted order, each beginning with its smallest corner, the inside ones
// (label -1) moved to the front: the first *keptCount. The labels and the side tables stay in
// the workspace, indexed by the sorted order.
Scratch<TessTriangle> CollectInterior(TessWorkspace* workspace, int32_t* keptCount);

}  // namespace outline2d
