// The tessellator's records. The tessellator turns points and constraint edges into the
// triangles inside the closed outlines: a sweep builds a first triangulation (sweep.h), edge
// flips refine it (flip.h), and an even-odd flood keeps the inside (classify.h); the driver
// (driver.h) runs them over one workspace (workspace.h). Each phase's operations are declared
// in its own header; this one holds only the records they share.
//
// Its scratch is sized in proportion to the outline and read without per-element checks; the
// capacities that the results depend on (21845 triangles, 2E ids per boundary list, 8P chains,
// the fan windows, the flip stack, the triangle list) are kept as logical limits that fail, or
// report false, at exactly the step and with exactly the message the worst-case arrays would
// (limits.h). Where an outline needs more room than the compact sizes give (only degenerate
// inputs do), the run starts again with worst-case room.
//
// The flips and the flood ask the triangulation which triangle lies across an edge. While no
// directed edge belongs to two triangles, a table of the edges answers (edge_map.h);
// the vertex fans, whose pair order decides the answers once an edge repeats, take over from the
// start of the flips when one does.
#pragma once

#include "fill/open_table.h"
#include "frame/scratch_arena.h"

namespace outline2d {

// What a bare index stands for. A point is an index into the tessellator's points (below
// 65535); a triangle, an index into the sweep's triangle list (below 21845) or the flood's
// sorted list; an edge, a record of the edge table (edge_map.h).
using PointIndex = int32_t;
using TriangleIndex = int32_t;
using EdgeIndex = int32_t;

struct TessTriangle {
  PointIndex a, b, c;
};
static_assert(sizeof(TessTriangle) == 12);

// One undirected constraint edge, lo <= hi.
struct EdgeKey {
  PointIndex lo, hi;
};

// Where the tessellator departs from the plain rules; all off is the plain tessellator.
// FillInterior always mends; the plain rules ship only for the tests that hold both to the oracle.
struct TessRules {
  // A chain list that is full makes the open event fail instead of dropping the chain.
  bool refuseFullChainList;
  // A flip needs a double-precision in-circle test that certifies the point strictly inside.
  bool certifyFlips;
};

// A boundary list of the sweep: a stack of point ids linked through the node pool, top first.
struct IdList {
  int32_t top;  // node index, -1 when empty
  int32_t count;
};
struct IdNode {
  PointIndex id;
  int32_t next;
};

// The triangles around one point, as pairs (p, q) at entries start.. of the fan pool: the
// triangle (owner, p, q) exists (fans.h draws them).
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
inline constexpr uint32_t kNoEdge = 0xFFFFFFFFu;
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
  uint32_t key;    // lo << 16 | hi, or kNoEdge
  EdgeIndex edge;  // its record

  bool Empty() const { return key == kNoEdge; }
  void Clear() { key = kNoEdge; }
};
struct EdgeMap {
  Scratch<EdgeSlot> slots;
  OpenTable<EdgeSlot, ScaledShape> table;  // over the slots
  Scratch<EdgeRecord> edges;
  // The record of side k (corner k to corner k + 1) of triangle t, at 3t + k.
  Scratch<EdgeIndex> sides;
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
  const float* lifts;     // x * x + y * y of each point while the flips run on the edge table
                          // (flip.cpp), or null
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
  Scratch<PointIndex> fanPool;
  int32_t fanPoolEnd;
  Scratch<PointIndex> fanOrder;  // room to put the fans in pool order when the pool is compacted
  Scratch<PointIndex> fanOrderTemp;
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

// What a run of the tessellator gives (driver.h).
struct TessOutput {
  int32_t vertexCount;
  int32_t indexCount;
  int32_t edgeCount;
  int32_t refusedFlips;
  int32_t restarts;  // runs started again with worst-case room
  int32_t fanFallback;
};

}  // namespace outline2d
