// Preparing the fill problem: points that no edge uses dropped, coincident points merged,
// constraint edges split at the points that lie on them and overlapping pieces cancelled by
// parity, and far-off points moved next to the origin. Each step is skipped, and its input
// handed on as it is, when it finds nothing.
//
// Most outlines need none of the steps, so finding out that a step has nothing to do is what
// has to be cheap: the points are copied once into one scratch block, which also holds a hash
// table of the positions (coincident points), a uniform grid of the points (points on edges)
// and a hash table of the edges (repeated edges). Only a step that does change something builds
// its results, with scratch of its own.
#include "fill/prepare.h"

#include "fill/stable_sort.h"

namespace outline2d {

namespace {

inline double LargerOf(double x, double y) {
  return x > y ? x : y;
}

inline bool IsFinite(Point2 p) {
  return __builtin_isfinite(p.x) && __builtin_isfinite(p.y);
}
inline bool SamePosition(Point2 p, Point2 q) {
  return p.x == q.x && p.y == q.y;
}

// --- Scratch -------------------------------------------------------------------------------------

// Scratch blocks are created in units this large, so that the unit count stays a valid array
// length for any point and edge count; parts are carved at 8-byte boundaries.
constexpr int64_t kUnitBytes = 256;

struct Carving {
  int64_t bytes = 0;
  template <typename T>
  int64_t Add(int64_t count) {
    const int64_t at = bytes;
    bytes += (count * static_cast<int64_t>(sizeof(T)) + 7) & ~int64_t{7};
    return at;
  }
};

NativeArray CreateBlock(int64_t bytes, int32_t label) {
  return CreateArray(ArrayLength((bytes + kUnitBytes - 1) / kUnitBytes),
                     static_cast<int32_t>(kUnitBytes), 8, label, kUncleared);
}

template <typename T>
inline T* PartOf(const NativeArray& block, int64_t at) {
  return reinterpret_cast<T*>(static_cast<uint8_t*>(block.buffer) + at);
}

// --- Hashing -------------------------------------------------------------------------------------

// Multiplicative hashing, the high half folded in first: keys that differ only in their high
// or only in their low half (x or y alone, lo or hi alone) still spread over the table.
inline uint64_t Mixed(uint64_t key) {
  return (key ^ (key >> 32)) * 0x9E3779B97F4A7C15ull;
}

// Open addressing over a power of two slots, at most half of them in use: a slot is the high
// bits of the mixed key.
struct HashShape {
  int64_t slots;  // 0 when there are no keys
  int32_t shift;
};
inline HashShape ShapeFor(int64_t keys) {
  if (keys <= 0) return {0, 0};
  int32_t bits = 1;
  while ((int64_t{1} << bits) < 2 * keys) bits += 1;
  return {int64_t{1} << bits, 64 - bits};
}
inline uint32_t SlotOf(uint64_t key, const HashShape& shape) {
  return static_cast<uint32_t>(Mixed(key) >> shape.shift);
}
inline uint32_t NextSlot(uint32_t slot, const HashShape& shape) {
  return static_cast<uint32_t>((slot + 1) & (shape.slots - 1));
}

// A position as a key: 0.0 and -0.0 are one position. Not for NaN, which matches nothing.
inline uint64_t PositionKey(Point2 p) {
  auto bits = [](float v) { return v == 0.0f ? 0u : __builtin_bit_cast(uint32_t, v); };
  return uint64_t{bits(p.x)} << 32 | bits(p.y);
}

// An undirected edge as a key.
inline uint64_t EdgeKeyOf(OutlineEdge edge) {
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
constexpr int64_t kCellsPerPoint = 2;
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
constexpr int32_t kDenseCell = 64;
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
// bounds, and the parts the steps search them with. The hash tables hold an index + 1, 0 for
// an empty slot; they and the grid's counts are zeroed together.
struct PointWork {
  NativeArray block;
  int32_t label;  // of the block, and of the scratch the steps add
  int32_t count;
  bool allFinite;
  Bounds finite;  // of the finite points
  int32_t finiteCount;
  Point2* points;
  // Coincident points: a table of the first point at each position, and each point's first.
  HashShape positionShape;
  int32_t* positionTable;
  int32_t* firsts;
  // Points on edges.
  int32_t* cellOf;  // each point's cell, -1 when not filed
  PositionGrid grid;
  int32_t* insideOf;  // how many points lie inside each edge
  // Repeated edges: a table of the first edge with each key.
  HashShape edgeShape;
  int32_t* edgeTable;
};

PointWork BeginWork(const NativeArray& points, int32_t edgeCount, int32_t label) {
  PointWork work;
  const int32_t n = points.length;
  work.label = label;
  work.count = n;
  // With no points the first edge fails before any part is used: the block is then empty.
  work.positionShape = ShapeFor(n);
  work.edgeShape = ShapeFor(n > 0 ? edgeCount : 0);
  Carving carving;
  const int64_t pointsAt = carving.Add<Point2>(n);
  const int64_t cellPointsAt = carving.Add<Point2>(n);
  const int64_t firstsAt = carving.Add<int32_t>(n);
  const int64_t cellOfAt = carving.Add<int32_t>(n);
  const int64_t cellIndicesAt = carving.Add<int32_t>(n);
  const int64_t denseCellsAt = carving.Add<int32_t>(n / kDenseCell);
  const int64_t insideOfAt = carving.Add<int32_t>(n > 0 ? edgeCount : 0);
  const int64_t zeroedAt = carving.bytes;
  const int64_t positionTableAt = carving.Add<int32_t>(work.positionShape.slots);
  const int64_t edgeTableAt = carving.Add<int32_t>(work.edgeShape.slots);
  const int64_t endsAt = carving.Add<int32_t>(n > 0 ? CellsFor(n) + 1 : 0);
  const int64_t sortedAlongAt = carving.Add<uint8_t>(n > 0 ? CellsFor(n) : 0);
  work.block = CreateBlock(carving.bytes, label);
  work.points = PartOf<Point2>(work.block, pointsAt);
  work.grid.cellPoints = PartOf<Point2>(work.block, cellPointsAt);
  work.firsts = PartOf<int32_t>(work.block, firstsAt);
  work.cellOf = PartOf<int32_t>(work.block, cellOfAt);
  work.grid.cellIndices = PartOf<int32_t>(work.block, cellIndicesAt);
  work.positionTable = PartOf<int32_t>(work.block, positionTableAt);
  work.edgeTable = PartOf<int32_t>(work.block, edgeTableAt);
  work.grid.ends = PartOf<int32_t>(work.block, endsAt) + 1;
  work.grid.sortedAlong = PartOf<uint8_t>(work.block, sortedAlongAt);
  work.grid.denseCells = PartOf<int32_t>(work.block, denseCellsAt);
  work.insideOf = PartOf<int32_t>(work.block, insideOfAt);
  FillBytes(PartOf<uint8_t>(work.block, zeroedAt), 0, carving.bytes - zeroedAt);

  Bounds& b = work.finite;
  b = Bounds{0.0, 0.0, 0.0, 0.0};
  int32_t finite = 0;
  for (int32_t i = 0; i < n; ++i) {
    const Point2 p = CheckedRead<Point2>(points, i);
    work.points[i] = p;
    if (!IsFinite(p)) continue;
    if (finite == 0 || p.x < b.minX) b.minX = p.x;
    if (finite == 0 || p.x > b.maxX) b.maxX = p.x;
    if (finite == 0 || p.y < b.minY) b.minY = p.y;
    if (finite == 0 || p.y > b.maxY) b.maxY = p.y;
    finite += 1;
  }
  work.finiteCount = finite;
  work.allFinite = finite == n;
  return work;
}

void EndWork(PointWork* work) {
  DisposeArray(&work->block);
}

// --- Points no edge uses ------------------------------------------------------------------------

// Marks in number[0..n-1] the points that the kept edges use (those `keep` marks, every edge
// when it is null): 1 for a used point, 0 for the rest. Returns how many edges are kept, or -1
// when an edge has an end outside 0..n-1.
int32_t MarkUsedPoints(const OutlineEdge* edges, const int32_t* keep, int32_t count, int32_t n,
                       int32_t* number) {
  for (int32_t i = 0; i < n; ++i) number[i] = 0;
  int32_t kept = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (keep != nullptr && keep[k] == 0) continue;
    const OutlineEdge edge = edges[k];
    if (static_cast<uint32_t>(edge.start) >= static_cast<uint32_t>(n) ||
        static_cast<uint32_t>(edge.end) >= static_cast<uint32_t>(n))
      return -1;
    number[edge.start] = 1;
    number[edge.end] = 1;
    kept += 1;
  }
  return kept;
}

// Writes the kept edges (keptEdges of them), renumbered, into a new *outEdges and the points
// MarkUsedPoints marked, in their order, into a new *outPoints; number[i] becomes point i's new
// index, -1 for a point left out.
void KeepMarkedPoints(const Point2* points, int32_t n, const OutlineEdge* edges,
                      const int32_t* keep, int32_t count, int32_t keptEdges, int32_t* number,
                      int32_t label, NativeArray* outPoints, NativeArray* outEdges) {
  int32_t keptCount = 0;
  for (int32_t i = 0; i < n; ++i) number[i] = number[i] != 0 ? keptCount++ : -1;
  *outEdges = CreateArrayOf<OutlineEdge>(keptEdges, label, kUncleared);
  int32_t next = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (keep != nullptr && keep[k] == 0) continue;
    CheckedWrite(*outEdges, next++, OutlineEdge{number[edges[k].start], number[edges[k].end]});
  }
  *outPoints = CreateArrayOf<Point2>(keptCount, label, kUncleared);
  for (int32_t i = 0; i < n; ++i) {
    if (number[i] >= 0) CheckedWrite(*outPoints, number[i], points[i]);
  }
}

// Drops the points that no edge uses: the sweep would take each as a vertex of the fill, and
// the translation would measure them. FillInterior makes one point per edge, at the edge's start
// vertex, so edges that share a start leave points that were never written. False, with nothing
// created, when every point is used, or when an edge reaches outside the points, which the
// checked reads of the later steps then report as for any input. The marks go into
// work->firsts, which FindFirsts fills afresh.
bool DropUnusedWithWork(PointWork* work, const NativeArray& edges, int32_t label,
                        NativeArray* outPoints, NativeArray* outEdges) {
  const int32_t n = work->count, count = edges.length;
  if (!AccessesPass(edges, 0, count, kReadMask)) {
    for (int32_t e = 0; e < count; ++e) CheckedRead<OutlineEdge>(edges, e);
  }
  const OutlineEdge* list = ElementsOf<OutlineEdge>(edges);
  int32_t* number = work->firsts;
  if (MarkUsedPoints(list, nullptr, count, n, number) < 0) return false;
  int32_t i = 0;
  while (i < n && number[i] != 0) i += 1;
  if (i == n) return false;
  KeepMarkedPoints(work->points, n, list, nullptr, count, count, number, label, outPoints,
                   outEdges);
  return true;
}

// --- Coincident points ---------------------------------------------------------------------------

// Fills work->firsts with the first point at each point's position; returns whether any point
// has an earlier one.
bool FindFirsts(PointWork* work) {
  const int32_t n = work->count;
  const HashShape shape = work->positionShape;
  int32_t* table = work->positionTable;
  bool repeated = false;
  for (int32_t i = 0; i < n; ++i) {
    const Point2 p = work->points[i];
    work->firsts[i] = i;
    if (p.x != p.x || p.y != p.y) continue;
    for (uint32_t slot = SlotOf(PositionKey(p), shape);; slot = NextSlot(slot, shape)) {
      const int32_t at = table[slot] - 1;
      if (at < 0) {
        table[slot] = i + 1;
        break;
      }
      if (SamePosition(work->points[at], p)) {
        work->firsts[i] = at;
        repeated = true;
        break;
      }
    }
  }
  return repeated;
}

// The merge itself, once FindFirsts found coincident points. Leaves the merged points in work.
void MergeWithFirsts(PointWork* work, const NativeArray& edges, int32_t label,
                     NativeArray* outPoints, NativeArray* outEdges) {
  const int32_t n = work->count;
  // number[i]: the new index of point i's first occurrence (firsts[i] <= i, so in place).
  int32_t* number = work->firsts;
  int32_t keptCount = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t first = number[i];
    number[i] = first == i ? keptCount++ : number[first];
  }
  // The edges are checked against the point count, as a lookup in a table of n entries would.
  auto renumbered = [&](int32_t index) {
    CheckIndex(n, 0, n - 1, index);
    return number[index];
  };
  int32_t edgeCount = 0;
  for (int32_t e = 0; e < edges.length; ++e) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(edges, e);
    const int32_t start = renumbered(edge.start);
    if (start != renumbered(edge.end)) edgeCount += 1;
  }
  *outEdges = CreateArrayOf<OutlineEdge>(edgeCount, label, kUncleared);
  edgeCount = 0;
  for (int32_t e = 0; e < edges.length; ++e) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(edges, e);
    const OutlineEdge renamed{number[edge.start], number[edge.end]};
    if (renamed.start == renamed.end) continue;  // both ends merged into one point
    CheckedWrite(*outEdges, edgeCount++, renamed);
  }
  *outPoints = CreateArrayOf<Point2>(keptCount, label, kUncleared);
  // A point is kept when it takes the next new index; the kept ones move down in place.
  int32_t next = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (number[i] != next) continue;
    const Point2 p = work->points[i];
    CheckedWrite(*outPoints, next, p);
    work->points[next++] = p;
  }
  // The positions are the same, so the bounds are too (up to the sign of a zero, which the
  // grid does not mind).
  work->count = keptCount;
}

// --- Points on edges -----------------------------------------------------------------------------

// The largest c in [1, most] with c * c <= value.
int64_t RootAtMost(double value, int64_t most) {
  if (!(value >= 1.0)) return 1;
  if (value >= static_cast<double>(most) * static_cast<double>(most)) return most;
  int64_t low = 1, high = most;
  while (low < high) {
    const int64_t mid = (low + high + 1) / 2;
    if (static_cast<double>(mid) * static_cast<double>(mid) <= value) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return low;
}

// A share of the coordinates' magnitude far above the rounding of the few operations that
// compute a boundary, a line's height or a point's distance from it (each under 2^-49 of it).
constexpr double kSlack = 0x1p-40;

GridAxis AxisOver(double from, double to, int32_t cells) {
  const double size = (to - from) / cells;
  return GridAxis{from, size, size > 0 ? 1.0 / size : 0.0, static_cast<double>(cells - 1),
                  kSlack * (__builtin_fabs(from) + __builtin_fabs(to))};
}

// An entry of a dense cell while it is sorted.
struct SortedEntry {
  float key;
  int32_t index;
  Point2 p;
};

// Sorts the entries of every dense cell along the axis its points spread most on.
void SortDenseCells(PositionGrid* g, int32_t label) {
  int32_t most = 0;
  for (int32_t d = 0; d < g->denseCount; ++d) {
    const int32_t cell = g->denseCells[d];
    most = Larger(most, g->ends[cell] - g->ends[cell - 1]);
  }
  Scratch<SortedEntry> sorted = CreateScratch<SortedEntry>(ArrayLength(2 * int64_t{most}), label);
  SortedEntry* temp = sorted.at + most;
  for (int32_t d = 0; d < g->denseCount; ++d) {
    const int32_t cell = g->denseCells[d];
    const int32_t first = g->ends[cell - 1], count = g->ends[cell] - first;
    const Point2* p = g->cellPoints + first;
    float loX = p[0].x, hiX = p[0].x, loY = p[0].y, hiY = p[0].y;
    for (int32_t k = 1; k < count; ++k) {
      loX = p[k].x < loX ? p[k].x : loX;
      hiX = p[k].x > hiX ? p[k].x : hiX;
      loY = p[k].y < loY ? p[k].y : loY;
      hiY = p[k].y > hiY ? p[k].y : hiY;
    }
    const bool alongX = static_cast<double>(hiX) - loX >= static_cast<double>(hiY) - loY;
    for (int32_t k = 0; k < count; ++k) {
      sorted.at[k] = SortedEntry{alongX ? p[k].x : p[k].y, g->cellIndices[first + k], p[k]};
    }
    StableSort(sorted.at, temp, count,
               [](const SortedEntry& u, const SortedEntry& v) { return u.key < v.key; });
    for (int32_t k = 0; k < count; ++k) {
      g->cellPoints[first + k] = sorted.at[k].p;
      g->cellIndices[first + k] = sorted.at[k].index;
    }
    g->sortedAlong[cell] = alongX ? kAlongX : kAlongY;
  }
  DisposeScratch(&sorted);
}

// About kCellsPerPoint cells a point, about square; the grid's counts start zeroed.
void BuildGrid(PointWork* work) {
  PositionGrid& g = work->grid;
  const Bounds& b = work->finite;
  const int64_t cells = CellsFor(work->finiteCount);
  const double spanX = b.maxX - b.minX, spanY = b.maxY - b.minY;
  int64_t columns = 1, rows = 1;
  if (spanX > 0 && spanY > 0) {
    columns = RootAtMost(static_cast<double>(cells) * spanX / spanY, cells);
    rows = cells / columns;
  } else if (spanX > 0) {
    columns = cells;
  } else if (spanY > 0) {
    rows = cells;
  }
  g.columns = static_cast<int32_t>(columns);
  g.rows = static_cast<int32_t>(rows);
  g.x = AxisOver(b.minX, b.maxX, g.columns);
  g.y = AxisOver(b.minY, b.maxY, g.rows);
  const int32_t cellCount = g.columns * g.rows;
  int32_t* ends = g.ends;
  const bool allFinite = work->allFinite;
  g.denseCount = 0;
  for (int32_t i = 0; i < work->count; ++i) {
    const Point2 p = work->points[i];
    int32_t cell = -1;
    if (allFinite || IsFinite(p)) {
      cell = CellOf(g.x, p.x) * g.rows + CellOf(g.y, p.y);
      if (++ends[cell] == kDenseCell) g.denseCells[g.denseCount++] = cell;
    }
    work->cellOf[i] = cell;
  }
  for (int32_t c = 0, sum = 0; c < cellCount; ++c) {
    const int32_t size = ends[c];
    ends[c] = sum;
    sum += size;
  }
  for (int32_t i = 0; i < work->count; ++i) {
    const int32_t cell = work->cellOf[i];
    if (cell < 0) continue;
    const int32_t k = ends[cell]++;
    g.cellPoints[k] = work->points[i];
    g.cellIndices[k] = i;
  }
  if (g.denseCount > 0) SortDenseCells(&g, work->label);
}

// A point found inside an edge: ordered by distance from the edge's start, equal distances in
// position order (x, then y, then index).
struct FoundPoint {
  double distance;
  Point2 p;
  int32_t index;
};
inline bool FoundBefore(const FoundPoint& u, const FoundPoint& v) {
  if (u.distance != v.distance) return u.distance < v.distance;
  if (u.p.x != v.p.x) return u.p.x < v.p.x;
  if (u.p.y != v.p.y) return u.p.y < v.p.y;
  return u.index < v.index;
}

// What a scan needs of the edge a-b. A point lies inside the edge when it is strictly inside
// the edge's extent (a degenerate extent counts along the other axis only) and its orientation
// in double is zero; the extent test goes first.
struct EdgeScan {
  Point2 a, b;
  float loX, hiX, loY, hiY;                  // the extent
  float openLoX, openHiX, openLoY, openHiY;  // the open extent: infinite along a degenerate axis
};

// Counts grid entry k when it lies inside the edge, and files it into `found` (when kFile).
template <bool kFile>
[[gnu::always_inline]] inline int32_t TakeEntry(const PositionGrid& g, const EdgeScan& s, int32_t k,
                                                FoundPoint* found, int32_t count) {
  const Point2 p = g.cellPoints[k];
  const bool inExtent = s.openLoX < p.x && p.x < s.openHiX && s.openLoY < p.y && p.y < s.openHiY;
  if (__builtin_expect(!inExtent, 1)) return count;
  const Point2 a = s.a, b = s.b;
  const double orientation = (static_cast<double>(b.x) - a.x) * (static_cast<double>(p.y) - a.y) -
                             (static_cast<double>(b.y) - a.y) * (static_cast<double>(p.x) - a.x);
  if (orientation != 0.0) return count;
  if (kFile) {
    const double distance = a.x != b.x ? __builtin_fabs(static_cast<double>(p.x) - a.x)
                                       : __builtin_fabs(static_cast<double>(p.y) - a.y);
    found[count] = FoundPoint{distance, p, g.cellIndices[k]};
  }
  return count + 1;
}

// A dense cell: only its entries within the edge's extent along the cell's axis.
template <bool kFile>
int32_t ScanSortedCell(const PositionGrid& g, const EdgeScan& s, int32_t cell, FoundPoint* found,
                       int32_t count) {
  const bool alongX = g.sortedAlong[cell] == kAlongX;
  const float low = alongX ? s.loX : s.loY, high = alongX ? s.hiX : s.hiY;
  auto keyOf = [&](int32_t k) { return alongX ? g.cellPoints[k].x : g.cellPoints[k].y; };
  int32_t first = g.ends[cell - 1], length = g.ends[cell] - first;
  while (length > 0) {
    const int32_t half = length >> 1;
    if (keyOf(first + half) < low) {
      first += half + 1;
      length -= half + 1;
    } else {
      length = half;
    }
  }
  for (int32_t k = first; k < g.ends[cell] && keyOf(k) <= high; ++k) {
    count = TakeEntry<kFile>(g, s, k, found, count);
  }
  return count;
}

// The cells of rows low..high of one column: one run of entries, unless dense cells break it.
template <bool kFile>
[[gnu::always_inline]] inline int32_t ScanRows(const PositionGrid& g, const EdgeScan& s,
                                               int32_t column, int32_t low, int32_t high,
                                               FoundPoint* found, int32_t count) {
  const int32_t base = column * g.rows;
  if (g.denseCount > 0) {
    for (int32_t row = low; row <= high; ++row) {
      const int32_t cell = base + row;
      if (g.sortedAlong[cell] == kUnsorted) continue;
      for (int32_t k = g.ends[base + low - 1]; k < g.ends[cell - 1]; ++k)
        count = TakeEntry<kFile>(g, s, k, found, count);
      count = ScanSortedCell<kFile>(g, s, cell, found, count);
      low = row + 1;
    }
  }
  for (int32_t k = g.ends[base + low - 1]; k < g.ends[base + high]; ++k)
    count = TakeEntry<kFile>(g, s, k, found, count);
  return count;
}

// A point on an edge may lie off the edge's line, as computed at a column's boundary, by the
// rounding of the two and of the boundary (all within the slack); this share of a row is added
// besides.
constexpr double kRowMargin = 0.0625;

// The points inside a-b (both finite, filed in cells cellA and cellB): in every column the edge
// spans, the rows its slice of that column covers. Returns how many there are; with kFile, files
// them into `found` in no particular order.
template <bool kFile>
int32_t PointsInsideEdge(const PositionGrid& g, Point2 a, Point2 b, int32_t cellA, int32_t cellB,
                         FoundPoint* found) {
  const bool flatX = a.x == b.x, flatY = a.y == b.y;
  if (flatX && flatY) return 0;
  constexpr float kInfinity = __builtin_inff();
  EdgeScan s;
  s.a = a;
  s.b = b;
  s.loX = a.x < b.x ? a.x : b.x;
  s.hiX = a.x < b.x ? b.x : a.x;
  s.loY = a.y < b.y ? a.y : b.y;
  s.hiY = a.y < b.y ? b.y : a.y;
  s.openLoX = flatX ? -kInfinity : s.loX;
  s.openHiX = flatX ? kInfinity : s.hiX;
  s.openLoY = flatY ? -kInfinity : s.loY;
  s.openHiY = flatY ? kInfinity : s.hiY;
  // Most edges are short: both ends in one cell, which then holds every point inside (cell c is
  // row c of column 0 in the cell order).
  if (cellA == cellB) return ScanRows<kFile>(g, s, 0, cellA, cellA, found, 0);
  const int32_t columnLow = CellOf(g.x, s.loX), columnHigh = CellOf(g.x, s.hiX);
  const int32_t rowLow = CellOf(g.y, s.loY), rowHigh = CellOf(g.y, s.hiY);
  int32_t count = 0;
  if (columnLow == columnHigh || rowLow == rowHigh) {
    for (int32_t column = columnLow; column <= columnHigh; ++column)
      count = ScanRows<kFile>(g, s, column, rowLow, rowHigh, found, count);
    return count;
  }
  // Column by column, the rows between the line's heights at the column's two boundaries.
  const double ax = a.x, ay = a.y;
  const double slope = (static_cast<double>(b.y) - ay) / (static_cast<double>(b.x) - ax);
  const double widen = __builtin_fabs(slope) * g.x.slack + kRowMargin * g.y.size +
                       kSlack * (__builtin_fabs(ay) + __builtin_fabs(b.y));
  auto heightAt = [&](int32_t boundary) {
    double x = g.x.from + boundary * g.x.size;
    x = x < s.loX ? s.loX : x > s.hiX ? s.hiX : x;
    return ay + (x - ax) * slope;
  };
  double before = heightAt(columnLow);
  for (int32_t column = columnLow; column <= columnHigh; ++column) {
    const double after = heightAt(column + 1);
    const int32_t low = Larger(rowLow, CellOf(g.y, (before < after ? before : after) - widen));
    const int32_t high = Smaller(rowHigh, CellOf(g.y, (before < after ? after : before) + widen));
    if (low <= high) count = ScanRows<kFile>(g, s, column, low, high, found, count);
    before = after;
  }
  return count;
}

// A group of pieces with one undirected key: its first piece and how many there are.
struct PieceGroup {
  uint64_t key;
  int32_t first;  // + 1, 0 for an empty slot
  int32_t size;
};

// Marks in `keep` the first piece of every group that occurs an odd number of times. `table`
// has room for ShapeFor(count).
void KeepOddPieces(const OutlineEdge* pieces, int32_t count, PieceGroup* table, int32_t* keep) {
  const HashShape shape = ShapeFor(count);
  FillBytes(table, 0, shape.slots * static_cast<int64_t>(sizeof(PieceGroup)));
  for (int32_t k = 0; k < count; ++k) {
    keep[k] = 0;
    const uint64_t key = EdgeKeyOf(pieces[k]);
    for (uint32_t slot = SlotOf(key, shape);; slot = NextSlot(slot, shape)) {
      PieceGroup& group = table[slot];
      if (group.first == 0) {
        group = PieceGroup{key, k + 1, 1};
        break;
      }
      if (group.key == key) {
        group.size += 1;
        break;
      }
    }
  }
  for (int64_t s = 0; s < shape.slots; ++s) {
    if (table[s].first != 0 && table[s].size % 2 == 1) keep[table[s].first - 1] = 1;
  }
}

// The split itself, once the first pass found points inside edges or repeated edges.
void SplitAndCancel(const PointWork& work, const NativeArray& edges, int64_t inside, int32_t label,
                    NativeArray* outPoints, NativeArray* outEdges) {
  const int32_t n = work.count;
  // Refused, as an array of this many pieces would be, when the count does not fit.
  const int32_t pieceCount = ArrayLength(edges.length + inside);
  RefuseNegativeLength(pieceCount, label);
  Carving carving;
  const int64_t piecesAt = carving.Add<OutlineEdge>(pieceCount);
  const int64_t tableAt = carving.Add<PieceGroup>(ShapeFor(pieceCount).slots);
  const int64_t foundAt = carving.Add<FoundPoint>(inside > 0 ? n : 0);
  const int64_t tempAt = carving.Add<FoundPoint>(inside > 0 ? n : 0);
  const int64_t keepAt = carving.Add<int32_t>(pieceCount);
  const int64_t numberAt = carving.Add<int32_t>(n);
  NativeArray block = CreateBlock(carving.bytes, label);
  OutlineEdge* pieces = PartOf<OutlineEdge>(block, piecesAt);
  FoundPoint* found = PartOf<FoundPoint>(block, foundAt);
  FoundPoint* temp = PartOf<FoundPoint>(block, tempAt);

  int32_t next = 0;
  for (int32_t e = 0; e < edges.length; ++e) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(edges, e);
    const Point2 a = work.points[edge.start], b = work.points[edge.end];
    int32_t from = edge.start;
    if (work.insideOf[e] > 0) {
      const int32_t count = PointsInsideEdge<true>(work.grid, a, b, work.cellOf[edge.start],
                                                   work.cellOf[edge.end], found);
      StableSort(found, temp, count, FoundBefore);
      for (int32_t k = 0; k < count; ++k) {
        const int32_t to = found[k].index;
        pieces[next++] = OutlineEdge{from, to};
        from = to;
      }
    }
    pieces[next++] = OutlineEdge{from, edge.end};
  }

  int32_t* keep = PartOf<int32_t>(block, keepAt);
  KeepOddPieces(pieces, pieceCount, PartOf<PieceGroup>(block, tableAt), keep);
  // Only points that a remaining piece uses stay: loose points could overflow the sweep.
  int32_t* number = PartOf<int32_t>(block, numberAt);
  const int32_t edgeCount = MarkUsedPoints(pieces, keep, pieceCount, n, number);
  KeepMarkedPoints(work.points, n, pieces, keep, pieceCount, edgeCount, number, label, outPoints,
                   outEdges);
  DisposeArray(&block);
}

// Splits the edges at the points inside them and cancels repeated pieces; false when no edge
// has a point inside and no edge repeats (the common case, found in one pass).
bool SplitWithWork(PointWork* work, const NativeArray& points, const NativeArray& edges,
                   int32_t label, NativeArray* outPoints, NativeArray* outEdges) {
  // With no points the first edge fails before any use of the grid.
  if (edges.length > 0 && work->count > 0) BuildGrid(work);
  const HashShape shape = work->edgeShape;
  int32_t* table = work->edgeTable;
  const bool allFinite = work->allFinite;
  int64_t inside = 0;
  bool repeated = false;
  for (int32_t e = 0; e < edges.length; ++e) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(edges, e);
    const Point2 a = CheckedRead<Point2>(points, edge.start);
    const Point2 b = CheckedRead<Point2>(points, edge.end);
    if (!repeated) {
      const uint64_t key = EdgeKeyOf(edge);
      for (uint32_t slot = SlotOf(key, shape);; slot = NextSlot(slot, shape)) {
        const int32_t at = table[slot] - 1;
        if (at < 0) {
          table[slot] = e + 1;
          break;
        }
        // An edge in the table was read, checked, before this one.
        if (EdgeKeyOf(ElementsOf<OutlineEdge>(edges)[at]) == key) {
          repeated = true;
          break;
        }
      }
    }
    const int32_t count = allFinite || (IsFinite(a) && IsFinite(b))
                              ? PointsInsideEdge<false>(work->grid, a, b, work->cellOf[edge.start],
                                                        work->cellOf[edge.end], nullptr)
                              : 0;
    work->insideOf[e] = count;
    inside += count;
  }
  if (inside == 0 && !repeated) return false;
  SplitAndCancel(*work, edges, inside, label, outPoints, outEdges);
  return true;
}

// --- Far points ----------------------------------------------------------------------------------

// The bounds of points 0..count-1 (read by `read`); false when there are none or one is not
// finite, which leaves the points where they are.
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
                      NativeArray* outPoints) {
  const double centreX = (b.minX + b.maxX) * 0.5, centreY = (b.minY + b.maxY) * 0.5;
  const double halfX = (b.maxX - b.minX) * 0.5, halfY = (b.maxY - b.minY) * 0.5;
  const double offset = LargerOf(__builtin_fabs(centreX), __builtin_fabs(centreY));
  if (!(offset > 128.0 * LargerOf(halfX, halfY))) return false;
  *outPoints = CreateArrayOf<Point2>(count, label, kUncleared);
  for (int32_t i = 0; i < count; ++i) {
    const Point2 p = points[i];
    CheckedWrite(*outPoints, i,
                 Point2{static_cast<float>(p.x - centreX), static_cast<float>(p.y - centreY)});
  }
  return true;
}

}  // namespace

bool MergeCoincidentPoints(const NativeArray& points, const NativeArray& edges, int32_t label,
                           NativeArray* outPoints, NativeArray* outEdges) {
  PointWork work = BeginWork(points, edges.length, label);
  const bool merged = FindFirsts(&work);
  if (merged) MergeWithFirsts(&work, edges, label, outPoints, outEdges);
  EndWork(&work);
  return merged;
}

bool SplitAndCancelEdges(const NativeArray& points, const NativeArray& edges, int32_t label,
                         NativeArray* outPoints, NativeArray* outEdges) {
  PointWork work = BeginWork(points, edges.length, label);
  const bool split = SplitWithWork(&work, points, edges, label, outPoints, outEdges);
  EndWork(&work);
  return split;
}

bool CentreFarPoints(const NativeArray& points, int32_t label, NativeArray* outPoints) {
  Bounds b;
  if (!MeasureBounds(
          points.length, [&](int32_t i) { return CheckedRead<Point2>(points, i); }, &b))
    return false;
  return CentreWithBounds(ElementsOf<Point2>(points), points.length, b, label, outPoints);
}

FillProblem PrepareFillProblem(const NativeArray& points, const NativeArray& edges, int32_t label) {
  FillProblem problem{points, edges, points, false, false, false};
  NativeArray newPoints{}, newEdges{};
  auto adopt = [&]() {
    if (problem.ownsPoints) DisposeArray(&problem.points);
    if (problem.ownsEdges) DisposeArray(&problem.edges);
    problem.points = newPoints;
    problem.edges = newEdges;
    problem.ownsPoints = problem.ownsEdges = true;
  };
  // One copy of the points serves all the steps; the merge leaves its result in it. Points that
  // no edge uses go first, so that the other steps see the problem as if they had never been
  // there; the copy is then taken anew from what is left.
  PointWork work = BeginWork(points, edges.length, label);
  if (DropUnusedWithWork(&work, problem.edges, label, &newPoints, &newEdges)) {
    adopt();
    EndWork(&work);
    work = BeginWork(problem.points, problem.edges.length, label);
  }
  if (FindFirsts(&work)) {
    MergeWithFirsts(&work, problem.edges, label, &newPoints, &newEdges);
    adopt();
  }
  if (SplitWithWork(&work, problem.points, problem.edges, label, &newPoints, &newEdges)) adopt();
  problem.tessPoints = problem.points;
  // The input's bounds were measured as it was read; a step's new points are measured here.
  Bounds bounds = work.finite;
  const Point2* kept = ElementsOf<Point2>(problem.points);
  const int32_t count = problem.points.length;
  const bool finite = problem.ownsPoints ? MeasureBounds(
                                               count, [&](int32_t i) { return kept[i]; }, &bounds)
                                         : count > 0 && work.finiteCount == count;
  if (finite && CentreWithBounds(kept, count, bounds, label, &problem.tessPoints))
    problem.translated = true;
  EndWork(&work);
  return problem;
}

void DisposeFillProblem(FillProblem* problem) {
  if (problem->translated) DisposeArray(&problem->tessPoints);
  if (problem->ownsEdges) DisposeArray(&problem->edges);
  if (problem->ownsPoints) DisposeArray(&problem->points);
}

}  // namespace outline2d
