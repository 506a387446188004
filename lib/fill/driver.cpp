// The tessellation driver: the three phases in order over one workspace, then the kept
// triangles as an index list (winding reversed) over a prefix of the input points.
#include "fill/driver.h"

#include "fill/classify.h"
#include "fill/flip.h"
#include "fill/limits.h"
#include "fill/sweep.h"
#include "fill/workspace.h"
#include "outline/edge_access.h"

namespace outline2d {

namespace {

// Room grows this much each time a run outgrows it; after kMostRestarts the run is dropped.
constexpr int32_t kRoomGrowth = 8;
constexpr int32_t kMostRestarts = 6;

// Emits the kept triangles as (a, c, b), skipping those with equal corners, into *indices
// (created here; writes past the plain buffer's 8 * pointCount entries fail as they would there),
// and returns the largest corner of any kept triangle.
int32_t EmitKept(const TessWorkspace& workspace, const TessTriangle* kept, int32_t keptCount,
                 NativeArray* indices, int32_t* indexCount) {
  const int32_t limit = 8 * workspace.pointCount;
  const int64_t most = 3 * static_cast<int64_t>(keptCount);
  *indices = CreateArrayOf<int32_t>(static_cast<int32_t>(most < limit ? most : limit),
                                    workspace.allocator, kUncleared);
  int32_t* out = ElementsOf<int32_t>(*indices);
  int32_t largest = 0, count = 0;
  for (int32_t t = 0; t < keptCount; ++t) {
    const TessTriangle triangle = kept[t];
    const int32_t a = Low16(triangle.a), b = Low16(triangle.b), c = Low16(triangle.c);
    if (a != b && b != c && a != c) {
      for (int32_t j = 0; j < 3; ++j) CheckLogicalIndex(limit, count + j);
      out[count] = a;
      out[count + 1] = c;
      out[count + 2] = b;
      count += 3;
    }
    largest = Larger(largest, Larger(triangle.a, Larger(triangle.b, triangle.c)));
  }
  *indexCount = count;
  return largest;
}

enum class Run { kFilled, kDropped, kOutOfRoom, kTangled };

Run RunTessellation(TessWorkspace* workspace, const NativeArray& points, const NativeArray& edges,
                    NativeArray* indices, TessOutput* output) {
  const bool phases = SweepTriangulate(workspace, points, points.length, edges, edges.length) &&
                      FlipEdges(workspace, edges);
  output->refusedFlips = workspace->refusedFlips;
  output->fanFallback = workspace->fanFallback;
  if (workspace->outOfRoom) return Run::kOutOfRoom;
  if (workspace->tangled) return Run::kTangled;
  if (!phases) return Run::kDropped;
  int32_t keptCount = 0;
  Scratch<TessTriangle> kept = CollectInterior(workspace, &keptCount);
  const int32_t largest = EmitKept(*workspace, kept.at, keptCount, indices, &output->indexCount);
  output->vertexCount = largest >= 1 ? largest + 1 : 0;
  ReleaseScratch(workspace, &kept);
  return Run::kFilled;
}

}  // namespace

TessOutput Tessellate(int32_t allocator, TessRules rules, const NativeArray& points,
                      const NativeArray& edges, NativeArray* indices) {
  TessOutput output{0, 0, 0, 0, 0, 0};
  const int32_t pointCount = points.length;
  if (!TessellatorTakes(pointCount)) return output;
  int32_t scale = 1;
  bool fansOnly = false;
  for (;;) {
    TessWorkspace workspace;
    ClearWorkspace(&workspace, allocator, rules, scale, fansOnly,
                   static_cast<int64_t>(pointCount) + edges.length);
    const Run run = RunTessellation(&workspace, points, edges, indices, &output);
    DisposeWorkspace(&workspace);
    if (run == Run::kFilled) output.edgeCount = edges.length;
    // The run is repeated on the fans; the sweep reads the edges it rewrote as it read them
    // first, since an edge's events do not depend on which end comes first.
    if (run == Run::kTangled) {
      fansOnly = true;
      continue;
    }
    if (run != Run::kOutOfRoom) return output;
    if (output.restarts == kMostRestarts)
      return TessOutput{0, 0, 0, output.refusedFlips, output.restarts, output.fanFallback};
    output.restarts += 1;
    scale *= kRoomGrowth;
  }
}

}  // namespace outline2d
