// The third step of the preparation: constraint edges split at the points that lie inside them,
// and the pieces that then overlap cancelled by parity. A uniform grid of the points finds the
// points an edge passes through; a table of the edges finds repeated ones.
#include "fill/prepare_steps.h"
#include "fill/stable_sort.h"
#include "fill/workspace.h"
#include "frame/vector4.h"

namespace outline2d::prepare_steps {

namespace {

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

// Whether any of grid entries first..end-1 lies in the edge's open extent, found with TakeEntry's
// four comparisons on two entries at a time: a run none of whose entries does holds no point
// inside the edge, and is passed over.
inline bool AnyInExtent(const PositionGrid& g, const EdgeScan& s, int32_t first, int32_t end) {
  const Float4 low = {s.openLoX, s.openLoY, s.openLoX, s.openLoY};
  const Float4 high = {s.openHiX, s.openHiY, s.openHiX, s.openHiY};
  Int4 any = {0, 0, 0, 0};
  int32_t k = first;
  for (; k + 2 <= end; k += 2) {
    const Float4 v = Load4<Float4>(g.cellPoints + k);
    const Int4 inside = (low < v) & (v < high);
    any |= inside & Shuffle<1, 0, 3, 2>(inside, inside);
  }
  if ((any[0] | any[2]) != 0) return true;
  if (k == end) return false;
  const Point2 p = g.cellPoints[k];
  return (s.openLoX < p.x) & (p.x < s.openHiX) & (s.openLoY < p.y) & (p.y < s.openHiY);
}

// Grid entries first..end-1.
template <bool kFile>
[[gnu::always_inline]] inline int32_t ScanRun(const PositionGrid& g, const EdgeScan& s,
                                              int32_t first, int32_t end, FoundPoint* found,
                                              int32_t count) {
  if (!AnyInExtent(g, s, first, end)) return count;
  for (int32_t k = first; k < end; ++k) count = TakeEntry<kFile>(g, s, k, found, count);
  return count;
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
      count = ScanRun<kFile>(g, s, g.ends[base + low - 1], g.ends[cell - 1], found, count);
      count = ScanSortedCell<kFile>(g, s, cell, found, count);
      low = row + 1;
    }
  }
  return ScanRun<kFile>(g, s, g.ends[base + low - 1], g.ends[base + high], found, count);
}

// A point on an edge may lie off the edge's line, as computed at a column's boundary, by the
// rounding of the two and of the boundary (all within the slack); this share of a row is added
// besides.
constexpr double kRowMargin = 0.0625;

// The points inside a-b (both finite, filed in cells cellA and cellB): in every column the edge
// spans, the rows its slice of that column covers. Returns how many there are; with kFile, files
// them into `found` in no particular order.
inline EdgeScan ScanOf(Point2 a, Point2 b) {
  const bool flatX = a.x == b.x, flatY = a.y == b.y;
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
  return s;
}

template <bool kFile>
int32_t PointsInsideEdge(const PositionGrid& g, Point2 a, Point2 b, int32_t cellA, int32_t cellB,
                         FoundPoint* found) {
  if (a.x == b.x && a.y == b.y) return 0;
  const EdgeScan s = ScanOf(a, b);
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
  // A column with no entries in any row of the extent holds none of the rows the line covers
  // and is passed over; the height at its far boundary is then computed by the next column that
  // is scanned, the same value the walk would have carried.
  double before = 0.0;
  bool beforeKnown = false;
  for (int32_t column = columnLow; column <= columnHigh; ++column) {
    const int32_t base = column * g.rows;
    if (g.ends[base + rowLow - 1] == g.ends[base + rowHigh]) {
      beforeKnown = false;
      continue;
    }
    if (!beforeKnown) before = heightAt(column);
    beforeKnown = true;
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

  bool Empty() const { return first == 0; }
};

// Marks in `keep` the first piece of every group that occurs an odd number of times. `groups`
// has room for PowerOfTwoShape::For(count).
void KeepOddPieces(const OutlineEdge* pieces, int32_t count, PieceGroup* groups, int32_t* keep) {
  const OpenTable<PieceGroup, PowerOfTwoShape> table{groups, PowerOfTwoShape::For(count)};
  const int64_t slots = table.shape.slots;
  FillBytes(groups, 0, slots * static_cast<int64_t>(sizeof(PieceGroup)));
  for (int32_t k = 0; k < count; ++k) {
    keep[k] = 0;
    const uint64_t key = UndirectedKey(pieces[k]);
    PieceGroup& group =
        groups[table.Search(key, [groups, key](uint32_t s) { return groups[s].key == key; })];
    if (group.Empty()) {
      group = PieceGroup{key, k + 1, 1};
    } else {
      group.size += 1;
    }
  }
  for (int64_t s = 0; s < slots; ++s) {
    if (!groups[s].Empty() && groups[s].size % 2 == 1) keep[groups[s].first - 1] = 1;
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
  const int64_t tableAt = carving.Add<PieceGroup>(PowerOfTwoShape::For(pieceCount).slots);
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

// Outlines of at most this many points are searched point by point: testing every point against
// every edge costs less than laying out the grid. No point that fails the test can be found on
// the grid (its cells only pick the points to test), and no point outside an edge's open extent
// passes it (a non-finite one never lies inside a finite extent), so when the search finds none
// the grid would have found none either.
constexpr int32_t kMostPointsSearchedOneByOne = 32;

// How many of the points lie inside a-b (both finite), all of them tested.
int32_t CountPointsInsideEdge(Point2* points, int32_t count, Point2 a, Point2 b) {
  if (a.x == b.x && a.y == b.y) return 0;
  PositionGrid all{};
  all.cellPoints = points;
  return ScanRun<false>(all, ScanOf(a, b), 0, count, nullptr, 0);
}

}  // namespace

// Splits the edges at the points inside them and cancels repeated pieces; false when no edge
// has a point inside and no edge repeats (the common case, found in one pass).
bool SplitWithWork(PointWork* work, const NativeArray& points, const NativeArray& edges,
                   int32_t label, NativeArray* outPoints, NativeArray* outEdges) {
  // With no points the first edge fails before any use of the grid.
  const bool usesGrid = edges.length > 0 && work->count > 0;
  const bool oneByOne = work->count <= kMostPointsSearchedOneByOne;
  if (usesGrid && !oneByOne) BuildGrid(work);
  const IndexTable table = work->edges;
  const bool allFinite = work->allFinite;
  int64_t inside = 0;
  bool repeated = false;
  for (int32_t e = 0; e < edges.length; ++e) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(edges, e);
    const Point2 a = CheckedRead<Point2>(points, edge.start);
    const Point2 b = CheckedRead<Point2>(points, edge.end);
    if (!repeated) {
      const uint64_t key = UndirectedKey(edge);
      // An edge in the table was read, checked, before this one.
      const OutlineEdge* read = ElementsOf<OutlineEdge>(edges);
      IndexSlot& slot = table.slots[table.Search(
          key, [&](uint32_t s) { return UndirectedKey(read[table.slots[s].Index()]) == key; })];
      if (slot.Empty()) {
        slot.plusOne = e + 1;
      } else {
        repeated = true;
      }
    }
    int32_t count = 0;
    if (allFinite || (IsFinite(a) && IsFinite(b))) {
      count = oneByOne ? CountPointsInsideEdge(work->points, work->count, a, b)
                       : PointsInsideEdge<false>(work->grid, a, b, work->cellOf[edge.start],
                                                 work->cellOf[edge.end], nullptr);
    }
    work->insideOf[e] = count;
    inside += count;
  }
  if (inside == 0 && !repeated) return false;
  if (usesGrid && oneByOne) {
    // The split files the points it finds from the grid: the counts are taken there too. Every
    // edge read above passed its checks.
    BuildGrid(work);
    const OutlineEdge* read = ElementsOf<OutlineEdge>(edges);
    const Point2* at = ElementsOf<Point2>(points);
    inside = 0;
    for (int32_t e = 0; e < edges.length; ++e) {
      const Point2 a = at[read[e].start], b = at[read[e].end];
      const int32_t count =
          allFinite || (IsFinite(a) && IsFinite(b))
              ? PointsInsideEdge<false>(work->grid, a, b, work->cellOf[read[e].start],
                                        work->cellOf[read[e].end], nullptr)
              : 0;
      work->insideOf[e] = count;
      inside += count;
    }
  }
  SplitAndCancel(*work, edges, inside, label, outPoints, outEdges);
  return true;
}

}  // namespace outline2d::prepare_steps
