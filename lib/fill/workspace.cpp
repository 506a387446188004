// The tessellation workspace: zero-filled at the start of a run, released at its end whatever
// the phases managed to create.
#include "fill/workspace.h"

#include "fill/fans.h"
#include "frame/bytes.h"

namespace outline2d {

namespace {

// The arena holds the whole run's scratch for small outlines, where host calls would cost more
// than the work; larger runs take their big arrays from the host, so a few dozen KiB suffice.
constexpr int64_t kMostArenaBytes = 32 * 1024;

int32_t ArenaCapacity(int64_t problemSize) {
  const int64_t bytes = 128 * problemSize + 1024;
  return static_cast<int32_t>(bytes < kMostArenaBytes ? bytes : kMostArenaBytes);
}

}  // namespace

bool ArenaHoldsRun(const TessWorkspace& workspace) {
  return workspace.arena.capacity < kMostArenaBytes;
}

void ClearWorkspace(TessWorkspace* workspace, int32_t allocator, TessRules rules, int32_t roomScale,
                    bool fansOnly, int64_t problemSize) {
  // The arena is left to InitArena, which sets all it reads: its entry list is most of it.
  const auto arenaAt = reinterpret_cast<uint8_t*>(&workspace->arena);
  const auto start = reinterpret_cast<uint8_t*>(workspace);
  FillBytes(start, 0, arenaAt - start);
  FillBytes(arenaAt + sizeof(ScratchArena), 0,
            static_cast<int64_t>(sizeof(TessWorkspace)) - (arenaAt - start) -
                static_cast<int64_t>(sizeof(ScratchArena)));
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
