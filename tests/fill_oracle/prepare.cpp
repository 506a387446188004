// Preparing the fill problem: coincident points merged, constraint edges split at the points
// that lie on them and overlapping pieces cancelled by parity, and far-off points moved next to
// the origin. Each step is skipped, and its input handed on as it is, when it finds nothing.
#include "fill_oracle/prepare.h"

namespace outline2d::oracle {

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
  // 2^32 lies beyond every key the later branches return, since those stay within 31 bits of
  // magnitude. All NaN values share this one key, so they tie with each other here even though
  // SamePosition never calls them equal.
  if (value != value) return int64_t{1} << 32;
  if (value == 0.0f) return 0;
  const int32_t bits = __builtin_bit_cast(int32_t, value);
  // The bit patterns of positive floats rise with their value, while negative floats rise with
  // their magnitude, so the sign bit is masked off and the rest negated. For example 1.0 gives
  // 1065353216, 2.0 gives 1073741824 and -1.0 gives -1065353216. The 64-bit result lets
  // PositionBefore subtract two keys without overflow.
  return bits < 0 ? -static_cast<int64_t>(bits & 0x7FFFFFFF) : bits;
}

// x decides and y breaks ties, both through OrderKey, so the order stays consistent even when a
// coordinate is NaN. Comparing the raw floats would not give the merge sort a usable order there.
inline bool PositionBefore(Point2 p, Point2 q) {
  const int64_t dx = OrderKey(p.x) - OrderKey(q.x);
  return dx != 0 ? dx < 0 : OrderKey(p.y) < OrderKey(q.y);
}

// Plain float equality: 0.0 matches -0.0, and a point with a NaN coordinate matches nothing, not
// even itself. Loops that group by this test must allow for that.
inline bool SamePosition(Point2 p, Point2 q) {
  return p.x == q.x && p.y == q.y;
}

NativeArray Identity(int32_t count, int32_t label) {
  NativeArray order = CreateArrayOf<int32_t>(count, label, kUncleared);
  for (int32_t i = 0; i < count; ++i) CheckedWrite(order, i, i);
  return order;
}

// Stable bottom-up merge sort of the indices in `order` by `before`.
template <typename Before>
void SortIndices(const NativeArray& order, int32_t label, Before before) {
  const int32_t count = order.length;
  NativeArray merged = CreateArrayOf<int32_t>(count, label, kUncleared);
  // The width is 64-bit because doubling it past 2^30 would overflow an int32_t before the loop
  // could end.
  for (int64_t width = 1; width < count; width *= 2) {
    for (int64_t start = 0; start < count; start += 2 * width) {
      // Both bounds are clamped to the count so that a short tail still works. With 5 entries and
      // width 2, the second round has start 4, mid 5 and end 5: the right run is empty and the
      // lone entry is just copied.
      const int32_t mid = static_cast<int32_t>(start + width < count ? start + width : count);
      const int32_t end =
          static_cast<int32_t>(start + 2 * width < count ? start + 2 * width : count);
      int32_t i = static_cast<int32_t>(start), j = mid;
      for (int32_t k = static_cast<int32_t>(start); k < end; ++k) {
        // The right run wins only when it is strictly before the left one, so ties keep their
        // earlier order. MergeCoincidentPoints and KeepOddPieces depend on this to find the lowest
        // index at the front of each group.
        const bool takeRight = j < end && (i >= mid || before(CheckedRead<int32_t>(order, j),
                                                              CheckedRead<int32_t>(order, i)));
        CheckedWrite(merged, k, CheckedRead<int32_t>(order, takeRight ? j++ : i++));
      }
    }
    // Copying back after every pass means the next pass, and the caller, find the current state in
    // `order`, however many passes were needed.
    for (int32_t k = 0; k < count; ++k) CheckedWrite(order, k, CheckedRead<int32_t>(merged, k));
  }
  DisposeArray(&merged);
}

// Points at equal positions stay in index order, because the sort is stable and starts from the
// identity. The caller disposes the returned array.
NativeArray PointsByPosition(const NativeArray& points, int32_t label) {
  NativeArray order = Identity(points.length, label);
  SortIndices(order, label, [&](int32_t i, int32_t j) {
    return PositionBefore(CheckedRead<Point2>(points, i), CheckedRead<Point2>(points, j));
  });
  return order;
}

// Numbers the points whose `keep` entry is non-zero in order (into `number`) and returns how
// many there are.
int32_t NumberKeptPoints(const NativeArray& keep, const NativeArray& number) {
  int32_t next = 0;
  for (int32_t i = 0; i < keep.length; ++i) {
    // Entries of `number` for dropped points are not written, so callers may look up kept points
    // only. With keep 1, 0, 1 the numbers are 0, untouched, 1 and the result is 2.
    if (CheckedRead<int32_t>(keep, i) == 0) continue;
    CheckedWrite(number, i, next);
    next += 1;
  }
  return next;
}

// `keptCount` must be the count of non-zero entries in `keep`. Points are copied in the same order
// in which NumberKeptPoints numbers them, so the new indices fit this array.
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

// Whether p lies exactly on the segment a-b, strictly between its ends: a zero orientation in
// double and strictly inside the segment's extent (a degenerate extent counts along the other
// axis only).
bool LiesInsideSegment(Point2 a, Point2 b, Point2 p) {
  // The coordinates are widened before subtracting, so the differences are not rounded to float
  // first. A NaN anywhere makes the orientation NaN, which compares unequal to zero and rejects
  // the point.
  const double orientation = (static_cast<double>(b.x) - a.x) * (static_cast<double>(p.y) - a.y) -
                             (static_cast<double>(b.y) - a.y) * (static_cast<double>(p.x) - a.x);
  if (orientation != 0.0) return false;
  auto strictlyBetween = [](float v, float e0, float e1) {
    return e0 < e1 ? (e0 < v && v < e1) : (e1 < v && v < e0);
  };
  // On a horizontal edge from (0,0) to (4,0), the point (2,0) can never lie strictly between equal
  // y values, so y is left out and x alone decides. With both extents flat the edge is a single
  // point and has no inside.
  const bool flatX = a.x == b.x, flatY = a.y == b.y;
  if (flatX && flatY) return false;
  return (flatX || strictlyBetween(p.x, a.x, b.x)) && (flatY || strictlyBetween(p.y, a.y, b.y));
}

// One axis is enough to rank points that already lie on the segment, as distance along it grows
// with either coordinate that varies. y is used only when the edge is vertical.
inline double DistanceAlong(Point2 a, Point2 b, Point2 p) {
  return a.x != b.x ? __builtin_fabs(static_cast<double>(p.x) - a.x)
                    : __builtin_fabs(static_cast<double>(p.y) - a.y);
}

// The first position of `order` whose point x does not sort before `x`.
int32_t FirstAtOrRightOf(const NativeArray& points, const NativeArray& order, float x) {
  // Entries before `low` have a smaller key and entries from `high` on do not, so the two meet at
  // the answer. `order` must be sorted by PositionBefore; when every point lies further left, the
  // result is the length of `order`.
  const int64_t key = OrderKey(x);
  int32_t low = 0, high = order.length;
  while (low < high) {
    const int32_t mid = low + ((high - low) >> 1);
    if (OrderKey(CheckedRead<Point2>(points, CheckedRead<int32_t>(order, mid)).x) < key) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

// Collects into `found` (when given) the points lying inside edge s-t, ordered from s to t, and
// returns how many there are.
int32_t PointsInsideEdge(const NativeArray& points, const NativeArray& order, int32_t s, int32_t t,
                         const NativeArray* found) {
  const Point2 a = CheckedRead<Point2>(points, s), b = CheckedRead<Point2>(points, t);
  // An edge with a NaN end has no extent to search, so it counts as having nothing inside and is
  // later kept as one piece.
  if (a.x != a.x || a.y != a.y || b.x != b.x || b.y != b.y) return 0;
  const float right = a.x < b.x ? b.x : a.x;
  int32_t count = 0;
  // Only points within the edge's x range can lie on it, so the scan starts at the smaller x and
  // stops once past the larger one.
  for (int32_t k = FirstAtOrRightOf(points, order, a.x < b.x ? a.x : b.x); k < order.length; ++k) {
    const int32_t i = CheckedRead<int32_t>(order, k);
    const Point2 p = CheckedRead<Point2>(points, i);
    // Comparing keys rather than floats also ends the scan at points whose x is NaN, since those
    // sort last.
    if (OrderKey(p.x) > OrderKey(right)) break;
    if (i == s || i == t || !LiesInsideSegment(a, b, p)) continue;
    if (found != nullptr) {
      // Insertion by distance from s: the pieces must follow the edge.
      const double d = DistanceAlong(a, b, p);
      // Candidates arrive by rising x, which is backwards for an edge running left. From x = 4 to
      // x = 0, the point at 1 is stored first with distance 3; the point at 3 has distance 1, so
      // it shifts the other up and takes its place.
      int32_t j = count - 1;
      for (; j >= 0; --j) {
        const int32_t other = CheckedRead<int32_t>(*found, j);
        if (DistanceAlong(a, b, CheckedRead<Point2>(points, other)) <= d) break;
        CheckedWrite(*found, j + 1, other);
      }
      CheckedWrite(*found, j + 1, i);
    }
    // The count does not depend on `found`, so a counting call and a collecting call over the same
    // arguments agree. SplitEdges sizes its output by this.
    count += 1;
  }
  return count;
}

// Ordering the ends gives 3-1 and 1-3 the same key, so pieces that run in opposite directions can
// still cancel.
inline EdgeKey KeyOf(OutlineEdge edge) {
  return EdgeKey{Smaller(edge.start, edge.end), Larger(edge.start, edge.end)};
}

// Marks in `keep` the first piece of every (undirected) group that occurs an odd number of
// times; returns whether any group occurs more than once.
bool KeepOddPieces(const NativeArray& pieces, const NativeArray& keep, int32_t label) {
  // `keep` must arrive cleared, since only ones are written. Sorting indices instead of the pieces
  // leaves the pieces in edge order for the caller.
  NativeArray order = Identity(pieces.length, label);
  SortIndices(order, label, [&](int32_t i, int32_t j) {
    const EdgeKey x = KeyOf(CheckedRead<OutlineEdge>(pieces, i));
    const EdgeKey y = KeyOf(CheckedRead<OutlineEdge>(pieces, j));
    return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi;
  });
  bool repeated = false;
  for (int32_t start = 0; start < order.length;) {
    const int32_t first = CheckedRead<int32_t>(order, start);
    const EdgeKey key = KeyOf(CheckedRead<OutlineEdge>(pieces, first));
    int32_t end = start + 1;
    while (end < order.length) {
      const EdgeKey next =
          KeyOf(CheckedRead<OutlineEdge>(pieces, CheckedRead<int32_t>(order, end)));
      if (next.lo != key.lo || next.hi != key.hi) break;
      end += 1;
    }
    if (end - start > 1) repeated = true;
    // Under the even-odd rule, crossing two coincident edges changes nothing, while crossing three
    // equals crossing one. A group of 2 therefore vanishes and a group of 3 leaves its first
    // piece.
    if ((end - start) % 2 == 1) CheckedWrite(keep, first, 1);
    start = end;
  }
  DisposeArray(&order);
  return repeated;
}

// The pieces of every edge, split at the points inside it, in edge order.
NativeArray SplitEdges(const NativeArray& points, const NativeArray& edges, int32_t label,
                       int32_t* insideCount) {
  // Two passes follow: the first only counts inside points so that the array can be sized, the
  // second collects them and writes the pieces.
  NativeArray order = PointsByPosition(points, label);
  // Summed in 64 bits because many edges may share many points; ArrayLength then turns a total
  // that does not fit into -1 instead of a wrapped length.
  int64_t inside = 0;
  for (int32_t e = 0; e < edges.length; ++e) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(edges, e);
    inside += PointsInsideEdge(points, order, edge.start, edge.end, nullptr);
  }
  NativeArray pieces =
      CreateArrayOf<OutlineEdge>(ArrayLength(edges.length + inside), label, kCleared);
  // One scratch array serves all edges in turn. No edge can have more inside points than there are
  // points.
  NativeArray found = CreateArrayOf<int32_t>(points.length, label, kCleared);
  int32_t next = 0;
  for (int32_t e = 0; e < edges.length; ++e) {
    const OutlineEdge edge = CheckedRead<OutlineEdge>(edges, e);
    const int32_t count = PointsInsideEdge(points, order, edge.start, edge.end, &found);
    // Each piece starts where the last one ended: edge 0-1 with 5 and 3 inside becomes 0-5, 5-3
    // and 3-1. An edge with nothing inside comes out whole from the write after the loop.
    int32_t from = edge.start;
    for (int32_t k = 0; k < count; ++k) {
      const int32_t to = CheckedRead<int32_t>(found, k);
      CheckedWrite(pieces, next++, OutlineEdge{from, to});
      from = to;
    }
    CheckedWrite(pieces, next++, OutlineEdge{from, edge.end});
  }
  DisposeArray(&found);
  DisposeArray(&order);
  *insideCount = static_cast<int32_t>(inside);
  return pieces;
}

}  // namespace

bool MergeCoincidentPoints(const NativeArray& points, const NativeArray& edges, int32_t label,
                           NativeArray* outPoints, NativeArray* outEdges) {
  const int32_t pointCount = points.length;
  NativeArray order = PointsByPosition(points, label);
  // first[i]: the first point at the position of point i.
  NativeArray first = CreateArrayOf<int32_t>(pointCount, label, kCleared);
  bool merged = false;
  for (int32_t k = 0; k < pointCount;) {
    // The stable sort puts the lowest index of a group first, so the leader is the earliest point
    // at its position.
    const int32_t leader = CheckedRead<int32_t>(order, k);
    const Point2 position = CheckedRead<Point2>(points, leader);
    int32_t end = k;
    for (; end < pointCount; ++end) {
      const int32_t i = CheckedRead<int32_t>(order, end);
      // The `end > k` guard lets the leader into its own group without a comparison. A NaN point
      // is unequal to itself, so without the guard `end` would stay at k and the outer loop would
      // never advance.
      if (end > k && !SamePosition(CheckedRead<Point2>(points, i), position)) break;
      CheckedWrite(first, i, leader);
    }
    merged = merged || end - k > 1;
    k = end;
  }
  DisposeArray(&order);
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
    // Overwriting `first` in place works because each step reads only its own entry of it. With
    // first 0, 0, 2 the kept points 0 and 2 are numbered 0 and 1, and the array becomes 0, 0, 1.
    CheckedWrite(first, i, CheckedRead<int32_t>(number, CheckedRead<int32_t>(first, i)));
  }
  const NativeArray& renumber = first;
  int32_t edgeCount = 0;
  // This counting pass must skip the same edges as the writing pass below, so that the output
  // array has exactly the right length.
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

bool SplitAndCancelEdges(const NativeArray& points, const NativeArray& edges, int32_t label,
                         NativeArray* outPoints, NativeArray* outEdges) {
  int32_t insideCount = 0;
  NativeArray pieces = SplitEdges(points, edges, label, &insideCount);
  NativeArray keepPiece = CreateArrayOf<int32_t>(pieces.length, label, kCleared);
  const bool repeated = KeepOddPieces(pieces, keepPiece, label);
  // With nothing split and nothing repeated, the pieces are just the input edges, so the caller
  // keeps its arrays. Points that no edge uses are then left in place too.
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
  // Entries of unused points mean nothing, but they are not read: both ends of every kept piece
  // were marked in `used` above.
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

bool CentreFarPoints(const NativeArray& points, int32_t label, NativeArray* outPoints) {
  if (points.length == 0) return false;
  double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
  for (int32_t i = 0; i < points.length; ++i) {
    const Point2 p = CheckedRead<Point2>(points, i);
    // One infinite or NaN coordinate would spoil the centre and with it every translated point, so
    // such input is not moved at all.
    if (!__builtin_isfinite(p.x) || !__builtin_isfinite(p.y)) return false;
    // The first point seeds all four bounds; starting from the zeros above would wrongly pull the
    // origin into the extent.
    if (i == 0 || p.x < minX) minX = p.x;
    if (i == 0 || p.x > maxX) maxX = p.x;
    if (i == 0 || p.y < minY) minY = p.y;
    if (i == 0 || p.y > maxY) maxY = p.y;
  }
  const double centreX = (minX + maxX) * 0.5, centreY = (minY + maxY) * 0.5;
  const double halfX = (maxX - minX) * 0.5, halfY = (maxY - minY) * 0.5;
  const double offset = LargerOf(__builtin_fabs(centreX), __builtin_fabs(centreY));
  // Points move only when their centre is more than 128 half-extents away. Spanning 1000 to 1010
  // in x and 0 to 10 in y, the offset 1005 exceeds 128 * 5 = 640 and they move; spanning 100 to
  // 110 in x, 105 does not.
  if (!(offset > 128.0 * LargerOf(halfX, halfY))) return false;
  *outPoints = CreateArrayOf<Point2>(points.length, label, kCleared);
  for (int32_t i = 0; i < points.length; ++i) {
    const Point2 p = CheckedRead<Point2>(points, i);
    // Subtracting in double and rounding last keeps the relative positions as precise as a float
    // near the origin allows.
    CheckedWrite(*outPoints, i,
                 Point2{static_cast<float>(p.x - centreX), static_cast<float>(p.y - centreY)});
  }
  return true;
}

FillProblem PrepareFillProblem(const NativeArray& points, const NativeArray& edges, int32_t label) {
  FillProblem problem{points, edges, points, false, false, false};
  NativeArray newPoints{}, newEdges{};
  // Each step has finished reading its input when this runs, so the old arrays can go. The
  // ownership flags protect the caller's arrays: only those made by an earlier step are disposed.
  auto adopt = [&]() {
    if (problem.ownsPoints) DisposeArray(&problem.points);
    if (problem.ownsEdges) DisposeArray(&problem.edges);
    problem.points = newPoints;
    problem.edges = newEdges;
    problem.ownsPoints = problem.ownsEdges = true;
  };
  // Merging has to come first, because cancelling compares edges by point index. Two overlapping
  // edges between coincident but separately numbered points would not be seen as equal.
  if (MergeCoincidentPoints(problem.points, problem.edges, label, &newPoints, &newEdges)) adopt();
  if (SplitAndCancelEdges(problem.points, problem.edges, label, &newPoints, &newEdges)) adopt();
  problem.tessPoints = problem.points;
  // Translation keeps the order of the points, so the same edges index both arrays. On false
  // `tessPoints` is not written and remains an alias of `points`.
  if (CentreFarPoints(problem.points, label, &problem.tessPoints)) problem.translated = true;
  return problem;
}

void DisposeFillProblem(FillProblem* problem) {
  // Without a translation `tessPoints` is the same array as `points`, and disposing it here would
  // release that array twice or take it from the caller.
  if (problem->translated) DisposeArray(&problem->tessPoints);
  if (problem->ownsEdges) DisposeArray(&problem->edges);
  if (problem->ownsPoints) DisposeArray(&problem->points);
}

}  // namespace outline2d::oracle
