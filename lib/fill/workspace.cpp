// The tessellation workspace: zero-filled at the start of a run, released at its end whatever
// the phases managed to create.
#include "fill/tess_types.h"
#include "frame/bytes.h"

namespace outline2d {

void ClearWorkspace(TessWorkspace* workspace, int32_t allocator, TessRules rules,
                    int32_t roomScale) {
  FillBytes(workspace, 0, sizeof(TessWorkspace));
  workspace->allocator = allocator;
  workspace->rules = rules;
  workspace->roomScale = roomScale;
  workspace->freeNode = -1;
}

// The loop must not become a call of memset, which the library cannot import.
__attribute__((optimize("no-tree-loop-distribute-patterns"))) void ZeroWords(void* words,
                                                                             int64_t count) {
  uint32_t* out = static_cast<uint32_t*>(words);
  for (int64_t i = 0; i < count; ++i) out[i] = 0;
}

void DisposeWorkspace(TessWorkspace* workspace) {
  DisposeFans(workspace);
  DisposeScratch(&workspace->triangles);
  DisposeScratch(&workspace->nodes);
  DisposeIfPresent(&workspace->triangleLabels);
  DisposeIfPresent(&workspace->sideNeighbors);
  DisposeIfPresent(&workspace->sideConstrained);
}

}  // namespace outline2d
