// Preparing the fill problem: coincident points merged, constraint edges split at the points
// that lie on them and overlapping pieces cancelled by parity, and far-off points moved next to
// the origin. Each step is skipped, and its input handed on as it is, when it finds nothing.
#include "fill/prepare.h"

#include "fill/stable_sort.h"

namespace outline2d {

namespace {

inline int32_t Smaller(int32_t x, int32_t y) {
  return x < y ? x : y;
}
inline int32_t Larger(int32_t x, int32_t y) {
  return x > y ? x : y;
}
inline double LargerOf(double x, double y) {
  return x > y ? x : y;
}

// A total order on coordinates in which equal values (0.0 and -0.0 alike) sit together and NaN
// comes last.
inline int64_t OrderKey(float value) {
  if (value != value) return int64_t{1} << 32;
  if (value == 0.0f) return 0;
  const int32_t bits = __builtin_bit_cast(int32_t, value);
  return bits < 0 ? -static_cast<int64_t>(bits & 0x7FFFFFFF) : bits;
}

inline bool SamePosition(Point2 p, Point2 q) {
  return p.x == q.x && p.y == q.y;
}

// OrderKey packed into 32 bits with its order kept: finite values and infinities map into
// 0x00800000..0xFF800000, NaN above them all.
inline uint32_t PackedKey(float value) {
  if (value != value) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(OrderKey(value) + 0x80000000LL);
}

// A point in position order (x, then y, then index): its key, coordinates and index.
struct Placed {
  uint64_t key;  // PackedKey(x) << 32 | PackedKey(y)
  Point2 p;
  int32_t index;
};

// Where a point stands in the two orders.
struct Ranks {
  int32_t x, y;
};

// A uniform grid over the points' bounding box, column by column, each cell listing the ranks
// of its points: long edges find the points on them in the cells they cross. Cell indices come
// from monotone arithmetic, so a point between an edge's ends on an axis lies in a cell between
// theirs; only the rows a column's slice of the edge covers are estimated, with a cell of margin
// on every side. Built only for finite points.
struct PositionGrid {
  Scratch<int32_t> ends;   // cells[c] ends at ends[c], starts at ends[c - 1] (or 0)
  Scratch<int32_t> ranks;  // in cell order
  int32_t columns, rows;
  double minX, minY, width, height, perX, perY;  // cell sizes and their reciprocals
};

// The points in position order, their ranks in that order sorted by y, and the grid: the ways
// the search for points on an edge may scan.
struct PositionIndex {
  Scratch<Placed> placed;
  Scratch<uint64_t> byY;  // PackedKey(y) << 32 | rank
  Scratch<Ranks> ranks;   // by point index
  int32_t count;
  PositionGrid grid;  // columns 0 when not built
};

// Below this many points the two orders are enough.
constexpr int32_t kGridFrom = 64;

inline int32_t CellOf(double v, double from, double per, int32_t cells) {
  const double at = (v - from) * per;
  return at <= 0.0 ? 0 : at >= cells - 1 ? cells - 1 : static_cast<int32_t>(at);
}
inline int32_t ColumnOf(const PositionGrid& g, double x) {
  return CellOf(x, g.minX, g.perX, g.columns);
}
inline int32_t RowOf(const PositionGrid& g, double y) {
  return CellOf(y, g.minY, g.perY, g.rows);
}

void BuildGrid(PositionIndex* index, int32_t label) {
  const int32_t n = index->count;
  PositionGrid& g = index->grid;
  g.columns = 0;
  if (n < kGridFrom) return;
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int32_t r = 0; r < n; ++r) {
    const Point2 p = index->placed.at[r].p;
    if (!__builtin_isfinite(p.x) || !__builtin_isfinite(p.y)) return;
    if (r == 0 || p.x < minX) minX = p.x;
    if (r == 0 || p.x > maxX) maxX = p.x;
    if (r == 0 || p.y < minY) minY = p.y;
    if (r == 0 || p.y > maxY) maxY = p.y;
  }
  // About four cells a point: outlines are curves, which meet few of the cells.
  int32_t side = 1;
  while ((side + 1) * (side + 1) <= 4 * n) side += 1;
  g.columns = maxX > minX ? side : 1;
  g.rows = maxY > minY ? side : 1;
  g.minX = minX;
  g.minY = minY;
  g.width = (maxX - minX) / g.columns;
  g.height = (maxY - minY) / g.rows;
  g.perX = g.width > 0 ? 1.0 / g.width : 0.0;
  g.perY = g.height > 0 ? 1.0 / g.height : 0.0;
  const int32_t cells = g.columns * g.rows;
  g.ends = CreateScratch<int32_t>(cells, label);
  g.ranks = CreateScratch<int32_t>(n, label);
  ZeroWords(g.ends.at, cells);
  auto cellOf = [&](const Point2& p) { return ColumnOf(g, p.x) * g.rows + RowOf(g, p.y); };
  for (int32_t r = 0; r < n; ++r) g.ends.at[cellOf(index->placed.at[r].p)] += 1;
  for (int32_t c = 0, sum = 0; c < cells; ++c) {
    const int32_t size = g.ends.at[c];
    g.ends.at[c] = sum;
    sum += size;
  }
  for (int32_t r = 0; r < n; ++r) g.ranks.at[g.ends.at[cellOf(index->placed.at[r].p)]++] = r;
}

PositionIndex IndexPositions(const NativeArray& points, int32_t label) {
  const int32_t count = points.length;
  PositionIndex index{CreateScratch<Placed>(count, label),
                      CreateScratch<uint64_t>(count, label),
                      CreateScratch<Ranks>(count, label),
                      count,
                      {}};
  for (int32_t i = 0; i < count; ++i) {
    const Point2 p = CheckedRead<Point2>(points, i);
    index.placed.at[i] = Placed{uint64_t{PackedKey(p.x)} << 32 | PackedKey(p.y), p, i};
  }
  {
    Scratch<Placed> temp = CreateScratch<Placed>(count, label);
    StableSort(index.placed.at, temp.at, count,
               [](const Placed& x, const Placed& y) { return x.key < y.key; });
    DisposeScratch(&temp);
  }
  for (int32_t r = 0; r < count; ++r)
    index.byY.at[r] = (index.placed.at[r].key << 32) | static_cast<uint32_t>(r);
  Scratch<uint64_t> temp = CreateScratch<uint64_t>(count, label);
  StableSort(index.byY.at, temp.at, count, [](uint64_t x, uint64_t y) { return x < y; });
  DisposeScratch(&temp);
  for (int32_t r = 0; r < count; ++r) index.ranks.at[index.placed.at[r].index].x = r;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t r = static_cast<int32_t>(static_cast<uint32_t>(index.byY.at[k]));
    index.ranks.at[index.placed.at[r].index].y = k;
  }
  BuildGrid(&index, label);
  return index;
}

void DisposePositions(PositionIndex* index) {
  if (index->grid.columns > 0) {
    DisposeScratch(&index->grid.ranks);
    DisposeScratch(&index->grid.ends);
  }
  DisposeScratch(&index->ranks);
  DisposeScratch(&index->byY);
  DisposeScratch(&index->placed);
}

// Numbers the points whose `keep` entry is non-zero in order (into `number`) and returns how
// many there are.
int32_t NumberKeptPoints(const NativeArray& keep, const NativeArray& number) {
  int32_t next = 0;
  for (int32_t i = 0; i < keep.length; ++i) {
    if (CheckedRead<int32_t>(keep, i) == 0) continue;
    CheckedWrite(number, i, next);
    next += 1;
  }
  return next;
}

NativeArray KeptPoints(const NativeArray& points, const NativeArray& keep, int32_t keptCount,
                       int32_t label) {
  NativeArray kept = CreateArrayOf<Point2>(keptCount, label, kCleared);
  int32_t next = 0;
  for (int32_t i = 0; i < points.length; ++i) {
    if (CheckedRead<int32_t>(keep, i) == 0) continue;
    CheckedWrite(kept, next, CheckedRead<Point2>(points, i));
    next += 1;
  }
  return kept;
}

// Whether p lies exactly on the segment a-b, strictly between its ends: strictly inside the
// segment's extent (a degenerate extent counts along the other axis only) and a zero orientation
// in double. The cheap extent test goes first.
inline bool LiesInsideSegment(Point2 a, Point2 b, Point2 p) {
  auto strictlyBetween = [](float v, float e0, float e1) {
    return e0 < e1 ? (e0 < v && v < e1) : (e1 < v && v < e0);
  };
  const bool flatX = a.x == b.x, flatY = a.y == b.y;
  if (flatX && flatY) return false;
  if (!(flatX || strictlyBetween(p.x, a.x, b.x)) || !(flatY || strictlyBetween(p.y, a.y, b.y)))
    return false;
  const double orientation = (static_cast<double>(b.x) - a.x) * (static_cast<double>(p.y) - a.y) -
                             (static_cast<double>(b.y) - a.y) * (static_cast<double>(p.x) - a.x);
  return orientation == 0.0;
}

inline double DistanceAlong(Point2 a, Point2 b, Point2 p) {
  return a.x != b.x ? __builtin_fabs(static_cast<double>(p.x) - a.x)
                    : __builtin_fabs(static_cast<double>(p.y) - a.y);
}

// The first of entries[0..count) (sorted by keyOf) whose key is not below `key`; branch-free,
// as the probes of these searches are unpredictable.
template <typename Entry, typename KeyOfEntry>
int32_t FirstAtOrAbove(const Entry* entries, int32_t count, uint32_t key, KeyOfEntry keyOf) {
  const Entry* base = entries;
  int32_t length = count;
  while (length > 0) {
    const int32_t half = length >> 1;
    const bool below = keyOf(base[half]) < key;
    base = below ? base + half + 1 : base;
    length = below ? length - half - 1 : half;
  }
  return static_cast<int32_t>(base - entries);
}

inline uint32_t KeyX(const Placed& entry) {
  return static_cast<uint32_t>(entry.key >> 32);
}
inline uint32_t KeyY(uint64_t entry) {
  return static_cast<uint32_t>(entry >> 32);
}

// The range of entries[0..count) (sorted by keyOf) whose keys lie in [keyOf(low), keyOf(high)],
// found from the ranks of its two ends by galloping past the equal keys next to them.
template <typename Entry, typename KeyOfEntry>
void RangeBetween(const Entry* entries, int32_t count, int32_t low, int32_t high, KeyOfEntry keyOf,
                  int32_t* first, int32_t* end) {
  const uint32_t lowKey = keyOf(entries[low]), highKey = keyOf(entries[high]);
  int32_t step = 1;
  while (low - step >= 0 && keyOf(entries[low - step]) == lowKey) step *= 2;
  const int32_t from = low - step > 0 ? low - step : 0;
  *first = from + FirstAtOrAbove(entries + from, low - from, lowKey, keyOf);
  step = 1;
  while (high + step < count && keyOf(entries[high + step]) == highKey) step *= 2;
  const int32_t to = high + step < count ? high + step : count;
  *end = high + 1 + FirstAtOrAbove(entries + high + 1, to - high - 1, highKey + 1, keyOf);
}

// Files the point of rank `rank` when it lies inside a-b (s and t its ends' indices): into
// `found` (when given) ordered by distance from a, equal distances by rank (the order in which a
// scan by position meets them). Returns whether it did.
inline bool TakeInside(const Placed* placed, Point2 a, Point2 b, int32_t s, int32_t t, int32_t rank,
                       int32_t* found, int32_t count) {
  const Placed& entry = placed[rank];
  if (entry.index == s || entry.index == t || !LiesInsideSegment(a, b, entry.p)) return false;
  if (found != nullptr) {
    // Insertion by distance from s: the pieces must follow the edge.
    const double d = DistanceAlong(a, b, entry.p);
    int32_t j = count - 1;
    for (; j >= 0; --j) {
      const double other = DistanceAlong(a, b, placed[found[j]].p);
      if (other < d || (other == d && found[j] < rank)) break;
      found[j + 1] = found[j];
    }
    found[j + 1] = rank;
  }
  return true;
}

// How many grid cells a scan of edge a-b visits, about.
inline int64_t GridCost(const PositionGrid& g, Point2 a, Point2 b) {
  const int32_t columns = ColumnOf(g, a.x) - ColumnOf(g, b.x);
  return 4 * (static_cast<int64_t>(columns < 0 ? -columns : columns) + 1);
}

// The points inside a-b through the grid: in every column the edge spans, the rows its slice of
// that column (widened by a cell each way) covers, and a row more on either side.
int32_t GridPointsInside(const PositionIndex& index, Point2 a, Point2 b, int32_t s, int32_t t,
                         int32_t* found) {
  const PositionGrid& g = index.grid;
  const double loX = a.x < b.x ? a.x : b.x, hiX = a.x < b.x ? b.x : a.x;
  const int32_t rowLow = RowOf(g, a.y < b.y ? a.y : b.y), rowHigh = RowOf(g, a.y < b.y ? b.y : a.y);
  const int32_t columnHigh = ColumnOf(g, hiX);
  const double slope =
      hiX > loX ? (static_cast<double>(b.y) - a.y) / (static_cast<double>(b.x) - a.x) : 0.0;
  int32_t count = 0;
  for (int32_t column = ColumnOf(g, loX); column <= columnHigh; ++column) {
    int32_t low = rowLow, high = rowHigh;
    if (hiX > loX) {
      double x0 = g.minX + (column - 1) * g.width, x1 = g.minX + (column + 2) * g.width;
      x0 = x0 < loX ? loX : x0;
      x1 = x1 > hiX ? hiX : x1;
      const double y0 = a.y + (x0 - a.x) * slope, y1 = a.y + (x1 - a.x) * slope;
      const int32_t r0 = RowOf(g, y0 < y1 ? y0 : y1) - 1, r1 = RowOf(g, y0 < y1 ? y1 : y0) + 1;
      low = r0 > low ? r0 : low;
      high = r1 < high ? r1 : high;
    }
    if (low > high) continue;
    const int32_t first = column * g.rows + low, last = column * g.rows + high;
    const int32_t end = g.ends.at[last];
    for (int32_t k = first > 0 ? g.ends.at[first - 1] : 0; k < end; ++k) {
      if (TakeInside(index.placed.at, a, b, s, t, g.ranks.at[k], found, count)) count += 1;
    }
  }
  return count;
}

// The points inside edge s-t: a point inside lies within the edge's extent on both axes, so
// either order's range over that extent holds them all, and so do the grid cells along the
// edge; the cheapest is scanned. `found` (when given) receives their ranks as TakeInside files
// them; returns how many there are.
int32_t PointsInsideEdge(const NativeArray& points, const PositionIndex& index, int32_t s,
                         int32_t t, int32_t* found) {
  const Point2 a = CheckedRead<Point2>(points, s), b = CheckedRead<Point2>(points, t);
  if (a.x != a.x || a.y != a.y || b.x != b.x || b.y != b.y) return 0;
  const Placed* placed = index.placed.at;
  const uint64_t* byY = index.byY.at;
  const int32_t n = index.count;
  const Ranks rs = index.ranks.at[s], rt = index.ranks.at[t];
  int32_t firstX, endX, firstY, endY;
  RangeBetween(placed, n, a.x < b.x ? rs.x : rt.x, a.x < b.x ? rt.x : rs.x, KeyX, &firstX, &endX);
  RangeBetween(byY, n, a.y < b.y ? rs.y : rt.y, a.y < b.y ? rt.y : rs.y, KeyY, &firstY, &endY);
  const bool alongX = endX - firstX <= endY - firstY;
  const int32_t first = alongX ? firstX : firstY, end = alongX ? endX : endY;
  if (index.grid.columns > 0 && end - first > 2 * GridCost(index.grid, a, b))
    return GridPointsInside(index, a, b, s, t, found);
  int32_t count = 0;
  for (int32_t k = first; k < end; ++k) {
    const int32_t rank = alongX ? k : static_cast<int32_t>(static_cast<uint32_t>(byY[k]));
    if (TakeInside(placed, a, b, s, t, rank, found, count)) count += 1;
  }
  return count;
}

inline EdgeKey KeyOf(OutlineEdge edge) {
  return EdgeKey{Smaller(edge.start, edge.end), Larger(edge.start, edge.end)};
}

// A piece's undirected key as one unsigned number in the order of (lo, hi) as signed values.
inline uint64_t PackedPieceKey(OutlineEdge edge) {
  const EdgeKey key = KeyOf(edge);
  return uint64_t{static_cast<uint32_t>(key.lo) ^ 0x80000000u} << 32 |
         (static_cast<uint32_t>(key.hi) ^ 0x80000000u);
}

struct KeyedPiece {
  uint64_t key;
  int32_t piece;
};

// Marks in `keep` the first piece of every (undirected) group that occurs an odd number of
// times; returns whether any group occurs more than once.
bool KeepOddPieces(const NativeArray& pieces, const NativeArray& keep, int32_t label) {
  const int32_t count = pieces.length;
  Scratch<KeyedPiece> order = CreateScratch<KeyedPiece>(count, label);
  const OutlineEdge* edges = ElementsOf<OutlineEdge>(pieces);
  for (int32_t i = 0; i < count; ++i) order.at[i] = KeyedPiece{PackedPieceKey(edges[i]), i};
  Scratch<KeyedPiece> temp = CreateScratch<KeyedPiece>(count, label);
  StableSort(order.at, temp.at, count,
             [](const KeyedPiece& x, const KeyedPiece& y) { return x.key < y.key; });
  DisposeScratch(&temp);
  int32_t* kept = ElementsOf<int32_t>(keep);
  bool repeated = false;
  for (int32_t start = 0; start < count;) {
    int32_t end = start + 1;
    while (end < count && order.at[end].key == order.at[start].key) end += 1;
    if (end - start > 1) repeated = true;
    if ((end - start) % 2 == 1) kept[order.at[start].piece] = 1;
    start = end;
  }
  DisposeScratch(&order);
  return repeated;
}

// The pieces of every edge, split at the points inside it, in edge order.
NativeArray SplitEdges(const NativeArray& points, const PositionIndex& index,
                       const NativeArray& edges, int32_t label, int32_t* insideCount) {
  int64_t inside = 0;
  for (int32_t e = 0; e < edges.length; ++e) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(edges, e);
    inside += PointsInsideEdge(points, index, edge.start, edge.end, nullptr);
  }
  NativeArray pieces = CreateZeroed<OutlineEdge>(ArrayLength(edges.length + inside), label);
  // At most every point but the edge's ends lies inside it.
  Scratch<int32_t> found = CreateScratch<int32_t>(points.length, label);
  int32_t next = 0;
  for (int32_t e = 0; e < edges.length; ++e) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(edges, e);
    const int32_t count = PointsInsideEdge(points, index, edge.start, edge.end, found.at);
    int32_t from = edge.start;
    for (int32_t k = 0; k < count; ++k) {
      const int32_t to = index.placed.at[found.at[k]].index;
      CheckedWrite(pieces, next++, OutlineEdge{from, to});
      from = to;
    }
    CheckedWrite(pieces, next++, OutlineEdge{from, edge.end});
  }
  DisposeScratch(&found);
  *insideCount = static_cast<int32_t>(inside);
  return pieces;
}

bool MergeWithIndex(const NativeArray& points, const PositionIndex& index, const NativeArray& edges,
                    int32_t label, NativeArray* outPoints, NativeArray* outEdges) {
  const int32_t pointCount = points.length;
  const Placed* placed = index.placed.at;
  // first[i]: the first point at the position of point i.
  NativeArray first = CreateZeroed<int32_t>(pointCount, label);
  int32_t* firstOf = ElementsOf<int32_t>(first);
  bool merged = false;
  for (int32_t k = 0; k < pointCount;) {
    const int32_t leader = placed[k].index;
    const Point2 position = placed[k].p;
    int32_t end = k;
    for (; end < pointCount; ++end) {
      if (end > k && !SamePosition(placed[end].p, position)) break;
      firstOf[placed[end].index] = leader;
    }
    merged = merged || end - k > 1;
    k = end;
  }
  if (!merged) {
    DisposeArray(&first);
    return false;
  }

  NativeArray keep = CreateArrayOf<int32_t>(pointCount, label, kCleared);
  for (int32_t i = 0; i < pointCount; ++i) {
    if (CheckedRead<int32_t>(first, i) == i) CheckedWrite(keep, i, 1);
  }
  NativeArray number = CreateArrayOf<int32_t>(pointCount, label, kCleared);
  const int32_t keptCount = NumberKeptPoints(keep, number);
  // renumber[i]: the new index of point i's first occurrence.
  for (int32_t i = 0; i < pointCount; ++i) {
    CheckedWrite(first, i, CheckedRead<int32_t>(number, CheckedRead<int32_t>(first, i)));
  }
  const NativeArray& renumber = first;
  int32_t edgeCount = 0;
  for (int32_t e = 0; e < edges.length; ++e) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(edges, e);
    if (CheckedRead<int32_t>(renumber, edge.start) != CheckedRead<int32_t>(renumber, edge.end)) {
      edgeCount += 1;
    }
  }
  *outEdges = CreateArrayOf<OutlineEdge>(edgeCount, label, kCleared);
  edgeCount = 0;
  for (int32_t e = 0; e < edges.length; ++e) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(edges, e);
    const OutlineEdge renamed{CheckedRead<int32_t>(renumber, edge.start),
                              CheckedRead<int32_t>(renumber, edge.end)};
    if (renamed.start == renamed.end) continue;  // both ends merged into one point
    CheckedWrite(*outEdges, edgeCount++, renamed);
  }
  *outPoints = KeptPoints(points, keep, keptCount, label);
  DisposeArray(&number);
  DisposeArray(&keep);
  DisposeArray(&first);
  return true;
}

bool SplitWithIndex(const NativeArray& points, const PositionIndex& index, const NativeArray& edges,
                    int32_t label, NativeArray* outPoints, NativeArray* outEdges) {
  int32_t insideCount = 0;
  NativeArray pieces = SplitEdges(points, index, edges, label, &insideCount);
  NativeArray keepPiece = CreateZeroed<int32_t>(pieces.length, label);
  const bool repeated = KeepOddPieces(pieces, keepPiece, label);
  if (insideCount == 0 && !repeated) {
    DisposeArray(&keepPiece);
    DisposeArray(&pieces);
    return false;
  }

  // Only points that a remaining piece uses stay: loose points could overflow the sweep.
  NativeArray used = CreateArrayOf<int32_t>(points.length, label, kCleared);
  int32_t edgeCount = 0;
  for (int32_t k = 0; k < pieces.length; ++k) {
    if (CheckedRead<int32_t>(keepPiece, k) == 0) continue;
    const OutlineEdge piece = CheckedRead<OutlineEdge>(pieces, k);
    CheckedWrite(used, piece.start, 1);
    CheckedWrite(used, piece.end, 1);
    edgeCount += 1;
  }
  NativeArray number = CreateArrayOf<int32_t>(points.length, label, kCleared);
  const int32_t keptCount = NumberKeptPoints(used, number);
  *outEdges = CreateArrayOf<OutlineEdge>(edgeCount, label, kCleared);
  edgeCount = 0;
  for (int32_t k = 0; k < pieces.length; ++k) {
    if (CheckedRead<int32_t>(keepPiece, k) == 0) continue;
    const OutlineEdge piece = CheckedRead<OutlineEdge>(pieces, k);
    CheckedWrite(*outEdges, edgeCount++,
                 OutlineEdge{CheckedRead<int32_t>(number, piece.start),
                             CheckedRead<int32_t>(number, piece.end)});
  }
  *outPoints = KeptPoints(points, used, keptCount, label);
  DisposeArray(&number);
  DisposeArray(&used);
  DisposeArray(&keepPiece);
  DisposeArray(&pieces);
  return true;
}

}  // namespace

bool MergeCoincidentPoints(const NativeArray& points, const NativeArray& edges, int32_t label,
                           NativeArray* outPoints, NativeArray* outEdges) {
  PositionIndex index = IndexPositions(points, label);
  const bool merged = MergeWithIndex(points, index, edges, label, outPoints, outEdges);
  DisposePositions(&index);
  return merged;
}

bool SplitAndCancelEdges(const NativeArray& points, const NativeArray& edges, int32_t label,
                         NativeArray* outPoints, NativeArray* outEdges) {
  PositionIndex index = IndexPositions(points, label);
  const bool split = SplitWithIndex(points, index, edges, label, outPoints, outEdges);
  DisposePositions(&index);
  return split;
}

bool CentreFarPoints(const NativeArray& points, int32_t label, NativeArray* outPoints) {
  if (points.length == 0) return false;
  double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
  for (int32_t i = 0; i < points.length; ++i) {
    const Point2 p = CheckedRead<Point2>(points, i);
    if (!__builtin_isfinite(p.x) || !__builtin_isfinite(p.y)) return false;
    if (i == 0 || p.x < minX) minX = p.x;
    if (i == 0 || p.x > maxX) maxX = p.x;
    if (i == 0 || p.y < minY) minY = p.y;
    if (i == 0 || p.y > maxY) maxY = p.y;
  }
  const double centreX = (minX + maxX) * 0.5, centreY = (minY + maxY) * 0.5;
  const double halfX = (maxX - minX) * 0.5, halfY = (maxY - minY) * 0.5;
  const double offset = LargerOf(__builtin_fabs(centreX), __builtin_fabs(centreY));
  if (!(offset > 128.0 * LargerOf(halfX, halfY))) return false;
  *outPoints = CreateArrayOf<Point2>(points.length, label, kCleared);
  for (int32_t i = 0; i < points.length; ++i) {
    const Point2 p = CheckedRead<Point2>(points, i);
    CheckedWrite(*outPoints, i,
                 Point2{static_cast<float>(p.x - centreX), static_cast<float>(p.y - centreY)});
  }
  return true;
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
  // One position index serves both steps unless the merge changed the points.
  PositionIndex index = IndexPositions(problem.points, label);
  if (MergeWithIndex(problem.points, index, problem.edges, label, &newPoints, &newEdges)) {
    adopt();
    DisposePositions(&index);
    index = IndexPositions(problem.points, label);
  }
  if (SplitWithIndex(problem.points, index, problem.edges, label, &newPoints, &newEdges)) adopt();
  DisposePositions(&index);
  problem.tessPoints = problem.points;
  if (CentreFarPoints(problem.points, label, &problem.tessPoints)) problem.translated = true;
  return problem;
}

void DisposeFillProblem(FillProblem* problem) {
  if (problem->translated) DisposeArray(&problem->tessPoints);
  if (problem->ownsEdges) DisposeArray(&problem->edges);
  if (problem->ownsPoints) DisposeArray(&problem->points);
}

}  // namespace outline2d
