// Edge flipping (flip.cpp): the circle tests, and the phase that flips every unconstrained edge
// failing them, on the edge table while no directed edge repeats and on the fans (fans.h)
// otherwise.
#pragma once

#include "fill/tess_types.h"

namespace outline2d {

// Whether d lies inside the circle through a, b and c by more than the single-precision test's
// threshold.
bool InCircleExceeds(Point2 a, Point2 b, Point2 c, Point2 d);
// Whether d lies strictly inside that circle, certified by error bounds in double precision;
// undecided cases answer false.
bool InCircleCertified(Point2 a, Point2 b, Point2 c, Point2 d);

// The flips on the sweep's triangles. False when a flip was pushed past the stack's capacity,
// the budget ran out, or the run must start again (out of room, or tangled on the edge table).
bool FlipEdges(TessWorkspace* workspace, const NativeArray& edges);

// Pending edges as (lo, hi) pairs; `capacity` decides refusals, `entries` holds them.
struct FlipStack {
  Scratch<PointIndex> entries;
  int32_t count;
  int32_t capacity;
  // The pair a side test pushed last, at entries[passedAt - 2..], and the corners its circle test
  // passed with: popped next with the same corners, the same test passes again.
  int32_t passedAt;
  PointIndex passed[4];
};

// Refused when the pair would reach the capacity: the last entry is never used. A pair beyond
// the compact entries marks the workspace out of room.
inline bool PushFlipPair(TessWorkspace* workspace, FlipStack* stack, PointIndex lo, PointIndex hi) {
  if (stack->count + 2 >= stack->capacity) return false;
  if (stack->count + 2 > stack->entries.array.length) {
    workspace->outOfRoom = true;
    return false;
  }
  stack->entries.at[stack->count] = lo;
  stack->entries.at[stack->count + 1] = hi;
  stack->count += 2;
  stack->passedAt = -1;
  return true;
}

}  // namespace outline2d
