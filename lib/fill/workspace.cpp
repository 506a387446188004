// The tessellation workspace: zero-filled at the start of a run, released at its end whatever
// the phases managed to create.
#include "fill/workspace.h"

#include "fill/fans.h"
#include "frame/bytes.h"

namespace outline2d {

namespace {

// The arena holds the whole run's scratch for small outlines, where host calls would cost more
// than the work; larger runs take their big arrays from the host, so a few dozen KiB suffice.
int32_t ArenaCapacity(int64_t problemSize) {
  constexpr int64_t kMost = 32 * 1024;
  const int64_t bytes = 128 * problemSize + 1024;
  return static_cast<int32_t>(bytes < kMost ? bytes : kMost);
}

}  // namespace

void ClearWorkspace(TessWorkspace* workspace, int32_t allocator, TessRules rules, int32_t roomScale,
                    bool fansOnly, int64_t problemSize) {
  FillBytes(workspace, 0, sizeof(TessWorkspace));
  workspace->allocator = allocator;
  InitArena(&workspace->arena, allocator, ArenaCapacity(problemSize));
  workspace->rules = rules;
  workspace->roomScale = roomScale;
  workspace->fansOnly = fansOnly;
  workspace->freeNode = -1;
}

void DisposeWorkspace(TessWorkspace* workspace) {
  DisposeFans(workspace);
  ReleaseScratch(workspace, &workspace->triangles);
  ReleaseScratch(workspace, &workspace->nodes);
  ArenaRelease(&workspace->arena, &workspace->triangleLabels);
  ArenaRelease(&workspace->arena, &workspace->sideNeighbors);
  ArenaRelease(&workspace->arena, &workspace->sideConstrained);
  DisposeArena(&workspace->arena);
}

}  // namespace outline2d
