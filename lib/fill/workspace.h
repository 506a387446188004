// The tessellation workspace (tess_types.h) and the scratch of a run: arrays from the
// workspace's arena, sized by the workspace's room scale.
#pragma once

#include "fill/tess_types.h"

namespace outline2d {

void ClearWorkspace(TessWorkspace* workspace, int32_t allocator, TessRules rules, int32_t roomScale,
                    bool fansOnly, int64_t problemSize);
void DisposeWorkspace(TessWorkspace* workspace);
// Whether the workspace's arena was sized for all of the run's scratch (small outlines), rather
// than for its small arrays only.
bool ArenaHoldsRun(const TessWorkspace& workspace);

// The room of a compact structure: `compact` elements times the workspace's scale, never more
// than `limit` (the logical capacity, past which the limit itself decides) nor than an array can
// address.
inline int32_t RoomFor(const TessWorkspace& workspace, int64_t compact, int64_t limit) {
  int64_t room = compact * workspace.roomScale;
  if (room > limit) room = limit;
  return static_cast<int32_t>(room < (int64_t{1} << 27) ? room : (int64_t{1} << 27));
}

// Scratch straight from the host, for work outside a workspace.
template <typename T>
inline Scratch<T> CreateScratch(int32_t length, int32_t label) {
  Scratch<T> scratch;
  scratch.array = CreateArrayOf<T>(length, label, kUncleared);
  scratch.at = ElementsOf<T>(scratch.array);
  return scratch;
}
template <typename T>
inline void DisposeScratch(Scratch<T>* scratch) {
  DisposeIfPresent(&scratch->array);
  scratch->at = nullptr;
}

// Scratch of the tessellator, from the workspace's arena.
template <typename T>
inline NativeArray WorkspaceArray(TessWorkspace* workspace, int32_t length) {
  static_assert(alignof(T) <= 8, "the host's allocator aligns to 8 bytes at most");
  return ArenaArray(&workspace->arena, length, static_cast<int32_t>(sizeof(T)),
                    kHostAlignmentOf<T>);
}
template <typename T>
inline Scratch<T> WorkspaceScratch(TessWorkspace* workspace, int32_t length) {
  Scratch<T> scratch;
  scratch.array = WorkspaceArray<T>(workspace, length);
  scratch.at = ElementsOf<T>(scratch.array);
  return scratch;
}
template <typename T>
inline void ReleaseScratch(TessWorkspace* workspace, Scratch<T>* scratch) {
  ArenaRelease(&workspace->arena, &scratch->array);
  scratch->at = nullptr;
}

}  // namespace outline2d
