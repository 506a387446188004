// The tessellator's records and the operations its phases share. The tessellator turns points
// and constraint edges into the triangles inside the closed outlines: a sweep builds a first
// triangulation, edge flips refine it, and an even-odd flood keeps the inside.
//
// Its scratch is sized in proportion to the outline and read without per-element checks; the
// capacities that the results depend on (21845 triangles, 2E ids per boundary list, 8P chains,
// the fan windows, the flip stack, the triangle list) are kept as logical limits that fail, or
// report false, at exactly the step and with exactly the message the worst-case arrays would.
// Where an outline needs more room than the compact sizes give (only degenerate inputs do), the
// run starts again with worst-case room.
//
// The flips and the flood ask the triangulation which triangle lies across an edge. While no
// directed edge belongs to two triangles, a table of the edges answers (edge_map.h);
// the vertex fans, whose pair order decides the answers once an edge repeats, take over from the
// start of the flips when one does.
#pragma once

#include "frame/arrays.h"
#include "frame/bytes.h"
#include "frame/scratch_arena.h"

namespace outline2d {

struct TessTriangle {
  int32_t a, b, c;
};
static_assert(sizeof(TessTriangle) == 12);

// One undirected constraint edge, lo <= hi.
struct EdgeKey {
  int32_t lo, hi;
};

// Where the tessellator departs from the plain rules; all off is the plain tessellator.
struct TessRules {
  // A chain list that is full makes the open event fail instead of dropping the chain.
  bool refuseFullChainList;
  // A flip needs a double-precision in-circle test that certifies the point strictly inside.
  bool certifyFlips;
};

// A boundary list of the sweep: a stack of ids linked through the node pool, top first.
struct IdList {
  int32_t top;  // node index, -1 when empty
  int32_t count;
};
struct IdNode {
  int32_t id;
  int32_t next;
};

// The triangles around one point, as pairs (p, q) at entries start.. of the fan pool: the
// triangle (owner, p, q) exists.
struct VertexFan {
  int32_t start;
  int32_t used;
  int32_t room;
};

template <typename T>
struct Scratch {
  NativeArray array;
  T* at;  // the elements, read and written without checks
};

// The triangulation as undirected edges (edge_map.h).
inline constexpr uint16_t kNoCorner = 0xFFFF;
struct EdgeRecord {
  // For the direction lo->hi [0] and hi->lo [1]: the third corner of the triangle that holds it
  // (kNoCorner when none does; point indices are below 65535) and that triangle's index (below
  // 21845).
  uint16_t apex[2];
  uint16_t triangle[2];
  uint16_t constrained;  // 1 for a constraint edge
  uint16_t unused;
};
struct EdgeSlot {
  uint32_t key;  // lo << 16 | hi, or kNoEdge
  int32_t edge;  // its record
};
struct EdgeMap {
  Scratch<EdgeSlot> slots;
  uint32_t count;  // slots
  Scratch<EdgeRecord> edges;
  // The record of side k (corner k to corner k + 1) of triangle t, at 3t + k.
  Scratch<int32_t> sides;
  // Every constraint edge is a side of the mapped triangles. Flips never remove one, and a flip
  // that made one its diagonal would repeat an edge: no diagonal is then a constraint edge.
  bool holdsConstraints;
};

struct TessWorkspace {
  int32_t allocator;
  ScratchArena arena;  // the run's scratch arrays
  TessRules rules;
  int32_t roomScale;  // 1 for the compact sizes, larger after a run outgrew them
  bool outOfRoom;     // a compact structure was outgrown: the run must start again
  int32_t pointCount;
  int32_t edgeCount;
  int32_t chainCapacity;  // ids per boundary list
  const Point2* points;   // checked once by the sweep's set-up
  // The sweep's output.
  Scratch<TessTriangle> triangles;
  int32_t triangleCount;
  // Boundary lists.
  Scratch<IdNode> nodes;
  int32_t nodesUsed;
  int32_t freeNode;
  // Fans and the constraint set.
  int32_t halfEdgeCount;
  Scratch<VertexFan> fans;  // one per point index below min(pointCount, halfEdgeCount)
  Scratch<int32_t> fanPool;
  int32_t fanPoolEnd;
  Scratch<int32_t> fanOrder;  // room to put the fans in pool order when the pool is compacted
  Scratch<int32_t> fanOrderTemp;
  Scratch<EdgeKey> constraintEdges;
  int32_t constraintCount;
  // The keys with lo == v are constraintEdges[constraintStarts[v] .. constraintStarts[v + 1]).
  Scratch<int32_t> constraintStarts;
  // The flips' and the flood's view of the triangulation when no directed edge repeats; the
  // fans stay empty then, and the flips keep `triangles` up to date instead.
  EdgeMap edgeMap;
  bool fansOnly;  // a run that found a flip repeating an edge starts again on the fans
  bool tangled;   // this run found one
  // Classification.
  NativeArray triangleLabels;
  NativeArray sideNeighbors;
  NativeArray sideConstrained;
  int32_t refusedFlips;  // flips the circle test asked for but the certification refused
  int32_t fanFallback;   // why the flips ran on the fans: a FanFallback
};

// Why the flips ran on the fans instead of the edge map.
enum FanFallback : int32_t {
  kFallbackNone = 0,
  kFallbackPointsBeyondFans = 1,  // a point index beyond the fans' window, which must fail there
  kFallbackSweepRepeats = 2,      // the sweep's triangles repeat an edge or a corner
  kFallbackFlipRepeats = 3,       // a flip would have repeated an edge
};

inline constexpr int32_t kTriangleCapacity = 21845;  // 65535 / 3

// An element count as an array length, or -1 (refused at creation as a negative length) when it
// does not fit a signed 32-bit length. Where the plain 32-bit arithmetic would wrap to a negative
// value this gives the same refusal; where it would wrap round to a positive one, it still
// refuses instead of creating an array of the wrong size.
inline int32_t ArrayLength(int64_t count) {
  return count > 0x7FFFFFFF || count < 0 ? -1 : static_cast<int32_t>(count);
}
// a - b as 32-bit arithmetic gives it, wrapping instead of overflowing.
inline int32_t WrappingDifference(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t ProductLength(int32_t a, int32_t b) {
  return ArrayLength(static_cast<int64_t>(a) * b);
}

// Raises the creation failure of a negative length, as creating the worst-case array would.
inline void RefuseNegativeLength(int32_t length, int32_t label) {
  if (length < 0) CreateArray(length, 4, 4, label, kUncleared);
}

// An access at `index` of an array of `length` elements that the compact structures do not
// create: fails as the checked access of that array would.
inline void CheckLogicalIndex(int32_t length, int32_t index) {
  CheckIndex(length, 0, length - 1, index);
}

// The room of a compact structure: `compact` elements times the workspace's scale, never more
// than `limit` (the logical capacity, past which the limit itself decides) nor than an array can
// address.
inline int32_t RoomFor(const TessWorkspace& workspace, int64_t compact, int64_t limit) {
  int64_t room = compact * workspace.roomScale;
  if (room > limit) room = limit;
  return static_cast<int32_t>(room < (int64_t{1} << 27) ? room : (int64_t{1} << 27));
}

inline int32_t Smaller(int32_t x, int32_t y) {
  return x < y ? x : y;
}
inline int32_t Larger(int32_t x, int32_t y) {
  return x > y ? x : y;
}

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

// Workspace (workspace.cpp).
void ClearWorkspace(TessWorkspace* workspace, int32_t allocator, TessRules rules, int32_t roomScale,
                    bool fansOnly, int64_t problemSize);
void DisposeWorkspace(TessWorkspace* workspace);

// Sweep (sweep.cpp, insert_point.cpp).
bool SweepTriangulate(TessWorkspace* workspace, const NativeArray& points, int32_t pointCount,
                      const NativeArray& edges, int32_t edgeCount);

// Fans and the constraint edge set (fans.cpp). BuildConstraintSet sets halfEdgeCount and
// normalises the caller's edges; BuildFans then records the sweep's triangles in the fans.
void BuildConstraintSet(TessWorkspace* workspace, const NativeArray& edges, int32_t edgeCount);
void BuildFans(TessWorkspace* workspace);
void DisposeFans(TessWorkspace* workspace);
bool IsConstraintEdge(const TessWorkspace& workspace, int32_t lo, int32_t hi);
int32_t ApexOf(const TessWorkspace& workspace, int32_t a, int32_t b);
void FanAddTriangle(TessWorkspace* workspace, int32_t a, int32_t b, int32_t c);
void FanRemoveTriangle(TessWorkspace* workspace, int32_t a, int32_t b, int32_t c);
// The fan of `point`, failing as the fan records' checked access would past halfEdgeCount.
const VertexFan& FanOf(const TessWorkspace& workspace, int32_t point);
inline const int32_t* FanEntries(const TessWorkspace& workspace, const VertexFan& fan) {
  return workspace.fanPool.at + fan.start;
}

// Flipping (flip.cpp).
bool InCircleExceeds(Point2 a, Point2 b, Point2 c, Point2 d);
bool InCircleCertified(Point2 a, Point2 b, Point2 c, Point2 d);
bool FlipEdges(TessWorkspace* workspace, const NativeArray& edges);

// Classification (classify.cpp). CollectInterior returns the triangles in sorted order, the
// inside ones (label -1) first in *keptCount.
Scratch<TessTriangle> CollectInterior(TessWorkspace* workspace, int32_t* keptCount);

// Driver (driver.cpp). Tessellate creates *indices (the fill's index list, its first
// indexCount entries in use) when the run succeeds; the fill's vertices are the first
// vertexCount points.
struct TessOutput {
  int32_t vertexCount;
  int32_t indexCount;
  int32_t edgeCount;
  int32_t refusedFlips;
  int32_t restarts;  // runs started again with worst-case room
  int32_t fanFallback;
};
TessOutput Tessellate(int32_t allocator, TessRules rules, const NativeArray& points,
                      const NativeArray& edges, NativeArray* indices);

}  // namespace outline2d
