// Edge flipping: every unconstrained edge whose opposite corner lies inside the circle of the
// triangle across it is flipped to the other diagonal, and the four outer sides are tested
// again, until no edge fails or the budget runs out.
//
// The stack's capacity pointCount * (pointCount + 1) stays the refusal rule; its entries live in
// a compact array, and a run that outgrows it starts again with more room.
#include "fill/flip.h"

#include "fill/edge_map.h"
#include "fill/fan_scan.h"
#include "fill/fans.h"
#include "fill/limits.h"
#include "fill/workspace.h"
#include "frame/bytes.h"

namespace outline2d {

namespace {

inline float SquareRoot(float value) {
  typedef float Lanes __attribute__((vector_size(16)));
  const Lanes lanes = {value, 0.0f, 0.0f, 0.0f};
  return __builtin_ia32_sqrtss(lanes)[0];
}

inline double Magnitude(double value) {
  return __builtin_fabs(value);
}

// InCircleExceeds with the circle points' squared lengths (x * x + y * y, as it computes them)
// given.
[[gnu::always_inline]] inline bool InCircleExceedsLifted(Point2 A, Point2 B, Point2 C, Point2 D,
                                                         float a2, float b2, float c2) {
  const float nx = (b2 * (A.y - C.y) + a2 * (C.y - B.y)) + c2 * (B.y - A.y);
  const float dx = (A.x * (C.y - B.y) + B.x * (A.y - C.y)) + C.x * (B.y - A.y);
  const float ny = (a2 * (C.x - B.x) + b2 * (A.x - C.x)) + c2 * (B.x - A.x);
  const float dy = (A.y * (C.x - B.x) + B.y * (A.x - C.x)) + C.y * (B.x - A.x);
  const float cx = 0.5f * (nx / dx);
  const float cy = 0.5f * (ny / dy);
  const float ax = cx - A.x, ay = cy - A.y;
  const float ex = cx - D.x, ey = cy - D.y;
  const float squareA = ax * ax + ay * ay;
  const float squareD = ex * ex + ey * ey;
  // A rounded square root never decreases, so with squareA <= squareD the difference of the roots
  // is at most 0; NaN fails either way. Most tested points lie outside and end here.
  if (!(squareA > squareD)) return false;
  return SquareRoot(squareA) - SquareRoot(squareD) > 1e-5f;
}

inline float Lift(Point2 p) {
  return p.x * p.x + p.y * p.y;
}

// The phase's circle tests, on the points' squared lengths computed once when there are
// (workspace.lifts).
inline bool Exceeds(const TessWorkspace& workspace, PointIndex a, PointIndex b, PointIndex c,
                    PointIndex d) {
  const Point2* p = workspace.points;
  const float* lifts = workspace.lifts;
  if (lifts == nullptr) return InCircleExceeds(p[a], p[b], p[c], p[d]);
  return InCircleExceedsLifted(p[a], p[b], p[c], p[d], lifts[a], lifts[b], lifts[c]);
}

// The squared lengths of the points, for the flips on the edge table, in the room the sweep's
// triangle list has beyond its triangles (the flips keep their count): they take no memory of
// their own, and where that room is short the tests compute them each time.
void MakeLifts(TessWorkspace* workspace) {
  const int64_t spare =
      (workspace->triangles.array.length - static_cast<int64_t>(workspace->triangleCount)) *
      static_cast<int64_t>(sizeof(TessTriangle));
  const int32_t count = workspace->pointCount;
  if (spare < count * static_cast<int64_t>(sizeof(float))) return;
  float* lifts = reinterpret_cast<float*>(workspace->triangles.at + workspace->triangleCount);
  for (int32_t i = 0; i < count; ++i) lifts[i] = Lift(workspace->points[i]);
  workspace->lifts = lifts;
}

// The first pass's test of the edge i-q (i < q), whose triangles are (i, x, q) and (i, q, y):
// pushed when y lies inside the circle of the other three. Both first passes find the two as
// pairs of i's fan (fans.h): (x, q) and the first pair that starts with q, (q, y).
//
//            x
//          /   \         fan(i): ... (x, q) ... (q, y) ...
//         i --- q
//          \   /         (x, q) is the triangle (i, x, q), and (q, y) is (i, q, y)
//            y
inline bool QueueIfFailing(TessWorkspace* workspace, FlipStack* stack, PointIndex i, PointIndex q,
                           PointIndex x, PointIndex y) {
  return !Exceeds(*workspace, i, q, x, y) || PushFlipPair(workspace, stack, i, q);
}

// A flip, as both meshes below make it: the triangles (a, b, y) and (b, a, x) on either side of
// the diagonal a-b become (a, x, y) and (b, y, x) on either side of x-y. The four outer sides
// keep their direction and take a new apex, and the neighbours beyond them are not touched;
// they are tested next, across x->a, a->y, y->b and b->x.
//
//           before                  after
//
//             y                       y                 1 = (a, b, y)  ->  (a, x, y)
//           /   \                   / | \               2 = (b, a, x)  ->  (b, y, x)
//     y->a /  1  \ b->y       y->a /  |  \ b->y
//         /       \               /   |   \             a->x passes from 2 to 1 and
//        a ------- b             a  1 | 2  b            b->y from 1 to 2; y->a stays
//         \       /               \   |   /             with 1 and x->b with 2.
//     a->x \  2  / x->b       a->x \  |  / x->b
//           \   /                   \ | /
//             x                       x

// The triangulation as the fans hold it.
struct FanMesh {
  TessWorkspace* workspace;
  // Fan scans may answer differently where an edge repeats: nothing is taken over from a push.
  void NotePush(int32_t) {}
  bool RecallPush(PointIndex, PointIndex) { return false; }
  // The far corner of the last flip's outer side a->b when that side may be flipped, else -1.
  PointIndex OuterApex(int32_t, PointIndex a, PointIndex b) const {
    const PointIndex c = ApexOf(*workspace, a, b);
    if (c < 0 || IsConstraintEdge(*workspace, a < b ? a : b, a < b ? b : a)) return -1;
    return c;
  }
  // The corners across the edge a-b, from a's fan: the last pair (b, y), which is the triangle
  // (a, b, y), and the last (x, b) with x != b, which is (b, a, x).
  void Across(PointIndex a, PointIndex b, PointIndex* x, PointIndex* y) const {
    const VertexFan& fan = FanOf(*workspace, a);
    const PointIndex* entries = FanEntries(*workspace, fan);
    for (int32_t k = fan.used - 2; k >= 0 && *y < 0; k -= 2) {
      if (entries[k] == b) *y = entries[k + 1];
    }
    for (int32_t k = fan.used - 2; k >= 0 && *x < 0; k -= 2) {
      if (entries[k + 1] == b && entries[k] != b) *x = entries[k];
    }
  }
  // Replaces (a, b, R) and (b, a, S) by (a, S, R) and (b, R, S): R and S are the y and x of
  // the picture, as the fans give them now. Each triangle is three pairs, one in each corner's
  // fan.
  bool Flip(PointIndex a, PointIndex b, PointIndex, PointIndex) {
    const PointIndex r = ApexOf(*workspace, a, b);
    const PointIndex s = ApexOf(*workspace, b, a);
    FanRemoveTriangle(workspace, a, b, r);
    FanRemoveTriangle(workspace, b, r, a);
    FanRemoveTriangle(workspace, r, a, b);
    FanRemoveTriangle(workspace, b, a, s);
    FanRemoveTriangle(workspace, a, s, b);
    FanRemoveTriangle(workspace, s, b, a);
    FanAddTriangle(workspace, a, s, r);
    if (!workspace->outOfRoom) FanAddTriangle(workspace, b, r, s);
    return !workspace->outOfRoom;
  }
};

// Where corner `point` sits in a triangle that has it.
inline int32_t CornerIndex(const TessTriangle& t, PointIndex point) {
  return t.a == point ? 0 : t.b == point ? 1 : 2;
}

// The triangulation as its edge table, while no directed edge repeats: then the apexes are
// unique and every fan scan above would find them. The flips rewrite the sweep's triangles and
// their sides in place, so that the flood can list the triangles without looking at every slot.
struct MapMesh {
  TessWorkspace* workspace;
  EdgeMap* map;
  EdgeIndex acrossEdge;      // the edge of the last Across, for the flip that may follow
  TriangleIndex triangleAB;  // the triangle holding a->b
  TriangleIndex triangleBA;  // the triangle holding b->a
  // The edges of the last flip's four outer sides, in the order they are tested, and of the
  // side pushed last.
  EdgeIndex outerEdges[4];
  EdgeIndex pushedEdge;
  PointIndex OuterApex(int32_t side, PointIndex a, PointIndex b) const {
    return FreeApexOn(*map, outerEdges[side], a, b);
  }
  void NotePush(int32_t side) { pushedEdge = outerEdges[side]; }
  // The pop of the side pushed last, with nothing changed since: what Across would find.
  bool RecallPush(PointIndex a, PointIndex b) {
    acrossEdge = pushedEdge;
    triangleAB = TriangleOn(*map, acrossEdge, a, b);
    triangleBA = TriangleOn(*map, acrossEdge, b, a);
    return true;
  }
  void Across(PointIndex a, PointIndex b, PointIndex* x, PointIndex* y) {
    acrossEdge = FindEdge(*map, a, b);
    if (acrossEdge < 0) return;
    *y = ApexOn(*map, acrossEdge, a, b);
    *x = ApexOn(*map, acrossEdge, b, a);
    triangleAB = TriangleOn(*map, acrossEdge, a, b);
    triangleBA = TriangleOn(*map, acrossEdge, b, a);
  }
  // The flip of the picture, in place: triangle 1 keeps its index and so does 2, the diagonal
  // a-b gives way to x-y in the same record, and the outer sides' records take their new apex
  // and triangle. A diagonal that some triangle already has as a side would repeat an edge: the
  // flip is refused, and the run starts again on the fans.
  bool Flip(PointIndex a, PointIndex b, PointIndex x, PointIndex y) {
    const TriangleIndex first = triangleAB, second = triangleBA;
    // Only where the sweep left a constraint edge out (they cross) can the new diagonal be one.
    const bool constrained =
        !map->holdsConstraints && IsConstraintEdge(*workspace, x < y ? x : y, x < y ? y : x);
    const EdgeIndex diagonal = acrossEdge;
    if (x == y || !RekeyEdge(map, diagonal, a, b, x, y)) {
      workspace->tangled = true;
      return false;
    }
    TessTriangle* triangles = workspace->triangles.at;
    EdgeIndex* firstSides = map->sides.at + 3 * first;
    EdgeIndex* secondSides = map->sides.at + 3 * second;
    // first: a-b, b-y, y-a from a's corner on; second: b-a, a-x, x-b from b's.
    const int32_t atA = CornerIndex(triangles[first], a), atB = CornerIndex(triangles[second], b);
    const EdgeIndex edgeBY = firstSides[atA == 2 ? 0 : atA + 1];
    const EdgeIndex edgeYA = firstSides[atA == 0 ? 2 : atA - 1];
    const EdgeIndex edgeAX = secondSides[atB == 2 ? 0 : atB + 1];
    const EdgeIndex edgeXB = secondSides[atB == 0 ? 2 : atB - 1];
    map->edges.at[diagonal].constrained = constrained ? 1 : 0;
    SetSide(map, diagonal, x, y, a, first);
    SetSide(map, diagonal, y, x, b, second);
    SetSide(map, edgeAX, a, x, y, first);
    SetSide(map, edgeYA, y, a, x, first);
    SetSide(map, edgeBY, b, y, x, second);
    SetSide(map, edgeXB, x, b, y, second);
    triangles[first] = TessTriangle{a, x, y};
    firstSides[0] = edgeAX;
    firstSides[1] = diagonal;
    firstSides[2] = edgeYA;
    triangles[second] = TessTriangle{b, y, x};
    secondSides[0] = edgeBY;
    secondSides[1] = diagonal;
    secondSides[2] = edgeXB;
    outerEdges[0] = edgeAX;
    outerEdges[1] = edgeYA;
    outerEdges[2] = edgeBY;
    outerEdges[3] = edgeXB;
    return true;
  }
};

template <typename Mesh>
bool QueueFlipIfNeeded(TessWorkspace* workspace, Mesh& mesh, FlipStack* stack, int32_t side,
                       PointIndex a, PointIndex b, PointIndex inner) {
  const PointIndex c = mesh.OuterApex(side, a, b);
  if (c < 0) return true;
  const int32_t lo = a < b ? a : b;
  const int32_t hi = a < b ? b : a;
  const int32_t circlePoint = b < a ? c : inner;
  const int32_t testPoint = b < a ? inner : c;
  if (Exceeds(*workspace, lo, hi, circlePoint, testPoint)) {
    if (!PushFlipPair(workspace, stack, lo, hi)) return false;
    stack->passedAt = stack->count;
    stack->passed[0] = lo;
    stack->passed[1] = hi;
    stack->passed[2] = circlePoint;
    stack->passed[3] = testPoint;
    mesh.NotePush(side);
  }
  return true;
}

// Whether the pop at the top is the pair a side test pushed last: nothing has changed since, so
// that test's corners are still the corners across it.
inline bool PoppedLastPush(const FlipStack& stack, PointIndex a, PointIndex b) {
  return stack.passedAt == stack.count + 2 && stack.passed[0] == a && stack.passed[1] == b;
}

enum class Pop { kSkipped, kFlipped, kStopped };

// Takes one edge off the stack and flips it when it still fails the test.
template <typename Mesh>
Pop FlipPopped(TessWorkspace* workspace, Mesh& mesh, FlipStack* stack) {
  const PointIndex b = stack->entries.at[stack->count - 1];
  const PointIndex a = stack->entries.at[stack->count - 2];
  stack->count -= 2;
  PointIndex x = -1, y = -1;
  const bool lastPush = PoppedLastPush(*stack, a, b);
  if (lastPush && mesh.RecallPush(a, b)) {
    x = stack->passed[2];
    y = stack->passed[3];
  } else {
    mesh.Across(a, b, &x, &y);
    if (x < 0 || y < 0) return Pop::kSkipped;
    // The same corners pass the same test again.
    const bool passed = lastPush && stack->passed[2] == x && stack->passed[3] == y;
    if (!passed && !Exceeds(*workspace, a, b, x, y)) return Pop::kSkipped;
  }
  // Single-precision noise on nearly cocircular points would flip back and forth.
  const Point2* p = workspace->points;
  if (workspace->rules.certifyFlips && !InCircleCertified(p[a], p[b], p[x], p[y])) {
    workspace->refusedFlips += 1;
    return Pop::kSkipped;
  }
  if (!mesh.Flip(a, b, x, y)) return Pop::kStopped;
  // The outer sides of the picture, each from outside, with the corner inside it.
  const PointIndex sides[4][3] = {{x, a, y}, {a, y, x}, {y, b, x}, {b, x, y}};
  for (int32_t s = 0; s < 4; ++s) {
    if (!QueueFlipIfNeeded(workspace, mesh, stack, s, sides[s][0], sides[s][1], sides[s][2]))
      return Pop::kStopped;
  }
  return Pop::kFlipped;
}

template <typename Mesh>
bool RunFlipLoop(TessWorkspace* workspace, Mesh& mesh, FlipStack* stack) {
  int32_t budget = static_cast<int32_t>(static_cast<uint32_t>(workspace->pointCount) *
                                        static_cast<uint32_t>(workspace->pointCount));
  while (stack->count > 0) {
    const Pop pop = FlipPopped(workspace, mesh, stack);
    if (pop == Pop::kStopped) return false;
    if (pop == Pop::kSkipped) continue;
    budget -= 1;
    if (stack->count == 0) return budget > 0;
    if (budget <= 0) return false;
  }
  return true;
}

// Pushes every unconstrained inner edge that fails the circle test, each from its smaller end.
bool QueueFailingEdges(TessWorkspace* workspace, FlipStack* stack) {
  for (int32_t i = 0; i < workspace->pointCount; ++i) {
    const VertexFan& fan = FanOf(*workspace, i);
    const PointIndex* entries = FanEntries(*workspace, fan);
    for (int32_t k = 1; k < fan.used; k += 2) {
      const PointIndex q = entries[k], x = entries[k - 1];
      if (i > q || IsConstraintEdge(*workspace, i, q)) continue;
      // The partner of the first pair that starts with q.
      const int32_t j = FindPairStartingWith(entries, fan.used, q);
      const PointIndex y = j < 0 ? -1 : entries[j + 1];
      if (y >= 0 && !QueueIfFailing(workspace, stack, i, q, x, y)) return false;
    }
  }
  return true;
}

// The first pass over the table: the pairs (x, q) each point's fan would hold, in fan order
// (the sweep's triangle order), are listed point by point; the fan of the triangle (a, b, c)'s
// corner a holds (b, c), b holds (c, a) and c holds (a, b). Each pair brings the edge from its
// point to q: the triangle's side from q back to the point, whose other direction the triangle
// of the pair (q, y) in the picture above holds.
struct FanPair {
  PointIndex x, q;
  EdgeIndex edge;
};

bool QueueFailingMapEdges(TessWorkspace* workspace, const EdgeMap& map, FlipStack* stack) {
  const int32_t points = workspace->pointCount;
  const int32_t count = workspace->triangleCount;
  const TessTriangle* triangles = workspace->triangles.at;
  const EdgeIndex* sides = map.sides.at;
  Scratch<int32_t> starts = WorkspaceScratch<int32_t>(workspace, points + 1);
  FillBytes(starts.at, 0, 4 * (static_cast<int64_t>(points) + 1));
  auto forEachPair = [&](auto&& visit) {
    for (int32_t t = 0; t < count; ++t) {
      const TessTriangle k = triangles[t];
      const EdgeIndex* own = sides + 3 * t;
      if (k.a < k.c) visit(k.a, k.b, k.c, own[2]);
      if (k.b < k.a) visit(k.b, k.c, k.a, own[0]);
      if (k.c < k.b) visit(k.c, k.a, k.b, own[1]);
    }
  };
  forEachPair([&](int32_t i, int32_t, int32_t, int32_t) { starts.at[i + 1] += 1; });
  for (int32_t i = 0; i < points; ++i) starts.at[i + 1] += starts.at[i];
  Scratch<FanPair> pairs = WorkspaceScratch<FanPair>(workspace, starts.at[points]);
  forEachPair([&](int32_t i, int32_t x, int32_t q, int32_t edge) {
    pairs.at[starts.at[i]++] = FanPair{x, q, edge};
  });
  bool queued = true;
  for (int32_t i = 0, k = 0; i < points && queued; ++i) {
    // starts[i] now ends point i's pairs.
    for (; k < starts.at[i] && queued; ++k) {
      const FanPair pair = pairs.at[k];
      const PointIndex y = FreeApexOn(map, pair.edge, i, pair.q);
      queued = y < 0 || QueueIfFailing(workspace, stack, i, pair.q, pair.x, y);
    }
  }
  ReleaseScratch(workspace, &pairs);
  ReleaseScratch(workspace, &starts);
  return queued;
}

// The flips on the edge table. False when the sweep's triangles repeat an edge: the table is
// then released and *result not set. Otherwise *result is the phase's result, and the map
// stays in the workspace for the flood; a flip that would repeat an edge makes it false and
// marks the run tangled. Stack entries not made yet (`room` of them) come after the table.
bool FlipOnEdgeMap(TessWorkspace* workspace, FlipStack* stack, int32_t room, bool* result) {
  EdgeMap map;
  if (!MapSweepTriangles(workspace, &map)) {
    workspace->fanFallback = kFallbackSweepRepeats;
    return false;
  }
  workspace->edgeMap = map;
  if (stack->entries.at == nullptr) stack->entries = WorkspaceScratch<int32_t>(workspace, room);
  MakeLifts(workspace);
  MapMesh mesh{workspace, &workspace->edgeMap, -1, -1, -1, {}, -1};
  bool flipped = QueueFailingMapEdges(workspace, workspace->edgeMap, stack);
  if (flipped && stack->count > 0) flipped = RunFlipLoop(workspace, mesh, stack);
  workspace->lifts = nullptr;
  *result = flipped && !workspace->tangled;
  return true;
}

}  // namespace

bool InCircleExceeds(Point2 A, Point2 B, Point2 C, Point2 D) {
  return InCircleExceedsLifted(A, B, C, D, Lift(A), Lift(B), Lift(C));
}

// Whether D lies strictly inside the circle through A, B and C, certified by error bounds on
// the double-precision determinant and orientation; undecided cases answer false.
bool InCircleCertified(Point2 A, Point2 B, Point2 C, Point2 D) {
  constexpr double kEpsilon = 0x1p-53;
  const double adx = static_cast<double>(A.x) - D.x, ady = static_cast<double>(A.y) - D.y;
  const double bdx = static_cast<double>(B.x) - D.x, bdy = static_cast<double>(B.y) - D.y;
  const double cdx = static_cast<double>(C.x) - D.x, cdy = static_cast<double>(C.y) - D.y;
  const double alift = adx * adx + ady * ady;
  const double blift = bdx * bdx + bdy * bdy;
  const double clift = cdx * cdx + cdy * cdy;
  const double det = alift * (bdx * cdy - cdx * bdy) + blift * (cdx * ady - adx * cdy) +
                     clift * (adx * bdy - bdx * ady);
  const double perm = alift * (Magnitude(bdx * cdy) + Magnitude(cdx * bdy)) +
                      blift * (Magnitude(cdx * ady) + Magnitude(adx * cdy)) +
                      clift * (Magnitude(adx * bdy) + Magnitude(bdx * ady));
  const double bound = (10.0 + 96.0 * kEpsilon) * kEpsilon * perm;

  const double abx = static_cast<double>(B.x) - A.x, aby = static_cast<double>(B.y) - A.y;
  const double acx = static_cast<double>(C.x) - A.x, acy = static_cast<double>(C.y) - A.y;
  const double left = abx * acy, right = aby * acx;
  const double o = left - right;
  const double orientBound =
      (3.0 + 16.0 * kEpsilon) * kEpsilon * (Magnitude(left) + Magnitude(right));
  if (!(Magnitude(o) > orientBound)) return false;
  const double sign = o > 0.0 ? 1.0 : -1.0;
  return det * sign > bound;
}

bool FlipEdges(TessWorkspace* workspace, const NativeArray& edges) {
  if (workspace->triangleCount == 0) return false;
  const int32_t label = workspace->allocator;
  FlipStack stack{{}, 0, ProductLength(workspace->pointCount, workspace->pointCount + 1), -1, {}};
  RefuseNegativeLength(stack.capacity, label);
  BuildConstraintSet(workspace, edges, workspace->edgeCount);
  const int32_t room =
      RoomFor(*workspace, 6 * static_cast<int64_t>(workspace->triangleCount) + 64, stack.capacity);
  // Where the arena holds the whole run, the entries come after the edge table, which outlives
  // them, so that the space they take is free again for the flood. Otherwise the arena holds
  // only the small arrays, and the entries come first, as the host arrays fit it best so.
  if (!ArenaHoldsRun(*workspace)) stack.entries = WorkspaceScratch<int32_t>(workspace, room);
  bool result = false;
  // With a point beyond the fans' window the first pass fails on the fans, as it must.
  workspace->fanFallback = workspace->fansOnly ? kFallbackFlipRepeats : kFallbackPointsBeyondFans;
  if (!workspace->fansOnly && workspace->pointCount <= workspace->halfEdgeCount) {
    workspace->fanFallback = kFallbackNone;
    if (FlipOnEdgeMap(workspace, &stack, room, &result)) {
      ReleaseScratch(workspace, &stack.entries);
      return result;
    }
    // The sweep repeated an edge: the fans take over from the start.
  }
  if (stack.entries.at == nullptr) stack.entries = WorkspaceScratch<int32_t>(workspace, room);
  BuildFans(workspace);
  // The sweep's triangles now live in the fans.
  ReleaseScratch(workspace, &workspace->triangles);
  FanMesh fans{workspace};
  result = !workspace->outOfRoom && QueueFailingEdges(workspace, &stack);
  if (result && stack.count > 0) result = RunFlipLoop(workspace, fans, &stack);
  ReleaseScratch(workspace, &stack.entries);
  return result;
}

}  // namespace outline2d
