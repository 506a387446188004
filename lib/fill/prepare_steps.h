// The steps of the fill problem's preparation (prepare.h), one file each, and the scratch they
// share: the points of the problem copied once (prepare.cpp), with the tables and the grid the
// steps search them with.
//
//   prepare_unused.cpp   points that no edge uses
//   prepare_merge.cpp    coincident points
//   prepare_split.cpp    points on edges, and repeated edges
//   prepare_centre.cpp   far-off points
#pragma once

#include "fill/limits.h"
#include "fill/open_table.h"
#include "fill/prepare.h"
#include "frame/bytes.h"

namespace outline2d::prepare_steps {

inline bool IsFinite(Point2 p) {
  return __builtin_isfinite(p.x) && __builtin_isfinite(p.y);
}

// --- Scratch -------------------------------------------------------------------------------------

// Scratch blocks are created in units this large, so that the unit count stays a valid array
// length for any point and edge count; parts are carved at 8-byte boundaries.
inline constexpr int64_t kUnitBytes = 256;

struct Carving {
  int64_t bytes = 0;
  template <typename T>
  int64_t Add(int64_t count) {
    const int64_t at = bytes;
    bytes += (count * static_cast<int64_t>(sizeof(T)) + 7) & ~int64_t{7};
    return at;
  }
};

NativeArray CreateBlock(int64_t bytes, int32_t label);

template <typename T>
inline T* PartOf(const NativeArray& block, int64_t at) {
  return reinterpret_cast<T*>(static_cast<uint8_t*>(block.buffer) + at);
}

// --- Hashing -------------------------------------------------------------------------------------

// A slot of a table of indices: the index + 1, 0 for an empty slot, so that a cleared table is
// empty.
struct IndexSlot {
  int32_t plusOne;

  bool Empty() const { return plusOne == 0; }
  int32_t Index() const { return plusOne - 1; }
};
static_assert(sizeof(IndexSlot) == 4);
using IndexTable = OpenTable<IndexSlot, PowerOfTwoShape>;

// A position as a key: 0.0 and -0.0 are one position. Not for NaN, which matches nothing.
inline uint64_t PositionKey(Point2 p) {
  auto bits = [](float v) { return v == 0.0f ? 0u : __builtin_bit_cast(uint32_t, v); };
  return uint64_t{bits(p.x)} << 32 | bits(p.y);
}

// An undirected edge as a key.
inline uint64_t UndirectedKey(OutlineEdge edge) {
  return uint64_t{static_cast<uint32_t>(Smaller(edge.start, edge.end))} << 32 |
         static_cast<uint32_t>(Larger(edge.start, edge.end));
}

// --- The points of a step ------------------------------------------------------------------------

// Bounds as the translation measures them: the first point wins ties, so that 0.0 and -0.0
// come out as they always have.
struct Bounds {
  double minX, maxX, minY, maxY;
};

// About this many grid cells a point: outlines are curves, which meet few of the cells. The
// cell count stays well inside 32 bits.
inline constexpr int64_t kCellsPerPoint = 2;
inline int64_t CellsFor(int32_t points) {
  const int64_t cells = kCellsPerPoint * Larger(points, 1);
  return cells < (int64_t{1} << 28) ? cells : int64_t{1} << 28;
}

// One axis of the grid: a coordinate's cell is (v - from) * per, clamped to [0, last]. `slack`
// bounds, with a wide margin, the rounding of any boundary computed from the axis.
struct GridAxis {
  double from, size, per, last, slack;
};
inline int32_t CellOf(const GridAxis& axis, double v) {
  double at = (v - axis.from) * axis.per;
  at = at > 0.0 ? at : 0.0;
  at = at < axis.last ? at : axis.last;
  return static_cast<int32_t>(at);
}

// A uniform grid over the finite points' bounding box, column by column, each cell listing its
// points. Cell indices come from monotone arithmetic, so a point between an edge's ends on an
// axis lies in a cell between theirs. Only finite points can lie inside an edge (any infinite
// or NaN term makes the orientation infinite or NaN), so only they are filed.
//
// Points bunched together (a small detailed part beside far-off ones, or a long curve, which
// meets only a few cells a column) crowd single cells; a cell with kDenseCell points or more
// keeps them sorted along the axis they spread most on, and is searched along it.
inline constexpr int32_t kDenseCell = 64;
enum SortedAlong : uint8_t { kUnsorted = 0, kAlongX = 1, kAlongY = 2 };
struct PositionGrid {
  GridAxis x, y;
  int32_t columns, rows;
  int32_t* ends;         // cell c ends at ends[c] and starts at ends[c - 1]; ends[-1] is 0
  Point2* cellPoints;    // in cell order
  int32_t* cellIndices;  // the point index of each
  uint8_t* sortedAlong;  // of each cell
  int32_t* denseCells;   // the cells that reached kDenseCell points
  int32_t denseCount;
};

// The scratch of the steps, in one block: the points (read once with checked reads), their
// bounds, and the parts the steps search them with. The hash tables and the grid's counts are
// zeroed together.
struct PointWork {
  NativeArray block;
  int32_t label;  // of the block, and of the scratch the steps add
  int32_t count;
  bool allFinite;
  Bounds finite;  // of the finite points
  int32_t finiteCount;
  Point2* points;
  // Coincident points: a table of the first point at each position, and each point's first.
  IndexTable positions;
  int32_t* firsts;
  // Points on edges.
  int32_t* cellOf;  // each point's cell, -1 when not filed
  PositionGrid grid;
  int32_t* insideOf;  // how many points lie inside each edge
  // Repeated edges: a table of the first edge with each key.
  IndexTable edges;
};

// The points and the edge count read into a new block; EndWork releases it.
PointWork BeginWork(const NativeArray& points, int32_t edgeCount, int32_t label);
void EndWork(PointWork* work);

// --- The steps -----------------------------------------------------------------------------------

// Each step returns false, creating nothing, when it has nothing to change; otherwise it
// creates the new points and edges (label `label`) into *outPoints and *outEdges.

// Points no edge uses (prepare_unused.cpp). The marks go into work->firsts, which FindFirsts
// fills afresh.
bool DropUnusedWithWork(PointWork* work, const NativeArray& edges, int32_t label,
                        NativeArray* outPoints, NativeArray* outEdges);
// The marks of the points that the kept edges use, and the kept points and edges written out;
// the split uses them for the points its cancelled pieces leave.
int32_t MarkUsedPoints(const OutlineEdge* edges, const int32_t* keep, int32_t count, int32_t n,
                       int32_t* number);
void KeepMarkedPoints(const Point2* points, int32_t n, const OutlineEdge* edges,
                      const int32_t* keep, int32_t count, int32_t keptEdges, int32_t* number,
                      int32_t label, NativeArray* outPoints, NativeArray* outEdges);

// Coincident points (prepare_merge.cpp): FindFirsts finds them, MergeWithFirsts merges them and
// leaves the merged points in the work.
bool FindFirsts(PointWork* work);
void MergeWithFirsts(PointWork* work, const NativeArray& edges, int32_t label,
                     NativeArray* outPoints, NativeArray* outEdges);

// Points on edges and repeated edges (prepare_split.cpp).
bool SplitWithWork(PointWork* work, const NativeArray& points, const NativeArray& edges,
                   int32_t label, NativeArray* outPoints, NativeArray* outEdges);

// Far-off points (prepare_centre.cpp). MeasureBounds gives the bounds of points 0..count-1
// (read by `read`); false when there are none or one is not finite, which leaves the points
// where they are.
template <typename Read>
bool MeasureBounds(int32_t count, Read read, Bounds* b) {
  if (count == 0) return false;
  *b = Bounds{0.0, 0.0, 0.0, 0.0};
  for (int32_t i = 0; i < count; ++i) {
    const Point2 p = read(i);
    if (!IsFinite(p)) return false;
    if (i == 0 || p.x < b->minX) b->minX = p.x;
    if (i == 0 || p.x > b->maxX) b->maxX = p.x;
    if (i == 0 || p.y < b->minY) b->minY = p.y;
    if (i == 0 || p.y > b->maxY) b->maxY = p.y;
  }
  return true;
}
bool CentreWithBounds(const Point2* points, int32_t count, const Bounds& b, int32_t label,
                      NativeArray* outPoints);

}  // namespace outline2d::prepare_steps
