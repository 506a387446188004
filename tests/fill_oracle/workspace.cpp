// The tessellation workspace: zero-filled at the start of a run, released at its end whatever
// the phases managed to create.
#include "fill_oracle/tess_types.h"
#include "frame/bytes.h"

namespace outline2d::oracle {

void ClearWorkspace(TessWorkspace* workspace, int32_t allocator, TessRules rules) {
  FillBytes(workspace, 0, sizeof(TessWorkspace));
  workspace->allocator = allocator;
  workspace->rules = rules;
}

void DisposeWorkspace(TessWorkspace* workspace) {
  DisposeIfPresent(&workspace->constraintEdges);
  DisposeIfPresent(&workspace->vertexFans);
  DisposeIfPresent(&workspace->fanPool);
  DisposeIfPresent(&workspace->triangles);
  DisposeIfPresent(&workspace->lowerChainPool);
  DisposeIfPresent(&workspace->upperChainPool);
  DisposeIfPresent(&workspace->triangleLabels);
  DisposeIfPresent(&workspace->sideNeighbors);
  DisposeIfPresent(&workspace->sideConstrained);
}

}  // namespace outline2d::oracle
