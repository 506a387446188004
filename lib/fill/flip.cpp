// Edge flipping: every unconstrained edge whose opposite corner lies inside the circle of the
// triangle across it is flipped to the other diagonal, and the four outer sides are tested
// again, until no edge fails or the budget runs out.
//
// The stack's capacity pointCount * (pointCount + 1) stays the refusal rule; its entries live in
// a compact array, and a run that outgrows it starts again with more room.
#include "fill/fan_scan.h"
#include "fill/tess_types.h"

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

// Pending edges as (lo, hi) pairs; `capacity` decides refusals, `entries` holds them.
struct FlipStack {
  Scratch<int32_t> entries;
  int32_t count;
  int32_t capacity;
};

// Refused when the pair would reach the capacity: the last entry is never used.
bool PushFlipPair(TessWorkspace* workspace, FlipStack* stack, int32_t lo, int32_t hi) {
  if (stack->count + 2 >= stack->capacity) return false;
  if (stack->count + 2 > stack->entries.array.length) {
    workspace->outOfRoom = true;
    return false;
  }
  stack->entries.at[stack->count] = lo;
  stack->entries.at[stack->count + 1] = hi;
  stack->count += 2;
  return true;
}

inline bool Exceeds(const TessWorkspace& workspace, int32_t a, int32_t b, int32_t c, int32_t d) {
  const Point2* p = workspace.points;
  return InCircleExceeds(p[a], p[b], p[c], p[d]);
}

// Pushes every unconstrained inner edge that fails the circle test, each from its smaller end.
bool QueueFailingEdges(TessWorkspace* workspace, FlipStack* stack) {
  for (int32_t i = 0; i < workspace->pointCount; ++i) {
    const VertexFan& fan = FanOf(*workspace, i);
    const int32_t* entries = FanEntries(*workspace, fan);
    for (int32_t k = 1; k < fan.used; k += 2) {
      const int32_t q = entries[k], x = entries[k - 1];
      if (i > q || IsConstraintEdge(*workspace, i, q)) continue;
      // The partner of the first pair that starts with q.
      const int32_t j = FindPairStartingWith(entries, fan.used, q);
      const int32_t y = j < 0 ? -1 : entries[j + 1];
      if (y < 0) continue;
      if (Exceeds(*workspace, i, q, x, y) && !PushFlipPair(workspace, stack, i, q)) return false;
    }
  }
  return true;
}

bool QueueFlipIfNeeded(TessWorkspace* workspace, FlipStack* stack, int32_t a, int32_t b,
                       int32_t inner) {
  const int32_t c = ApexOf(*workspace, a, b);
  if (c < 0) return true;
  const int32_t lo = a < b ? a : b;
  const int32_t hi = a < b ? b : a;
  if (IsConstraintEdge(*workspace, lo, hi)) return true;
  const int32_t circlePoint = b < a ? c : inner;
  const int32_t testPoint = b < a ? inner : c;
  if (Exceeds(*workspace, lo, hi, circlePoint, testPoint)) {
    return PushFlipPair(workspace, stack, lo, hi);
  }
  return true;
}

// Replaces (a, b, R) and (b, a, S) by (a, S, R) and (b, R, S).
void FlipEdge(TessWorkspace* workspace, int32_t a, int32_t b) {
  const int32_t r = ApexOf(*workspace, a, b);
  const int32_t s = ApexOf(*workspace, b, a);
  FanRemoveTriangle(workspace, a, b, r);
  FanRemoveTriangle(workspace, b, r, a);
  FanRemoveTriangle(workspace, r, a, b);
  FanRemoveTriangle(workspace, b, a, s);
  FanRemoveTriangle(workspace, a, s, b);
  FanRemoveTriangle(workspace, s, b, a);
  FanAddTriangle(workspace, a, s, r);
  if (!workspace->outOfRoom) FanAddTriangle(workspace, b, r, s);
}

enum class Pop { kSkipped, kFlipped, kStopped };

// Takes one edge off the stack and flips it when it still fails the test.
Pop FlipPopped(TessWorkspace* workspace, FlipStack* stack) {
  const int32_t b = stack->entries.at[stack->count - 1];
  const int32_t a = stack->entries.at[stack->count - 2];
  stack->count -= 2;
  const VertexFan& fan = FanOf(*workspace, a);
  const int32_t* entries = FanEntries(*workspace, fan);
  // The last pair (b, y) and the last (x, b) with x != b: the corners across edge a-b.
  int32_t x = -1, y = -1;
  for (int32_t k = fan.used - 2; k >= 0 && y < 0; k -= 2) {
    if (entries[k] == b) y = entries[k + 1];
  }
  for (int32_t k = fan.used - 2; k >= 0 && x < 0; k -= 2) {
    if (entries[k + 1] == b && entries[k] != b) x = entries[k];
  }
  if (x < 0 || y < 0) return Pop::kSkipped;
  if (!Exceeds(*workspace, a, b, x, y)) return Pop::kSkipped;
  // Single-precision noise on nearly cocircular points would flip back and forth.
  const Point2* p = workspace->points;
  if (workspace->rules.certifyFlips && !InCircleCertified(p[a], p[b], p[x], p[y])) {
    workspace->refusedFlips += 1;
    return Pop::kSkipped;
  }
  FlipEdge(workspace, a, b);
  if (workspace->outOfRoom) return Pop::kStopped;
  const int32_t sides[4][3] = {{x, a, y}, {a, y, x}, {y, b, x}, {b, x, y}};
  for (const auto& side : sides) {
    if (!QueueFlipIfNeeded(workspace, stack, side[0], side[1], side[2])) return Pop::kStopped;
  }
  return Pop::kFlipped;
}

bool RunFlipLoop(TessWorkspace* workspace, FlipStack* stack) {
  int32_t budget = static_cast<int32_t>(static_cast<uint32_t>(workspace->pointCount) *
                                        static_cast<uint32_t>(workspace->pointCount));
  while (stack->count > 0) {
    const Pop pop = FlipPopped(workspace, stack);
    if (pop == Pop::kStopped) return false;
    if (pop == Pop::kSkipped) continue;
    budget -= 1;
    if (stack->count == 0) return budget > 0;
    if (budget <= 0) return false;
  }
  return true;
}

}  // namespace

bool InCircleExceeds(Point2 A, Point2 B, Point2 C, Point2 D) {
  const float a2 = A.x * A.x + A.y * A.y;
  const float b2 = B.x * B.x + B.y * B.y;
  const float c2 = C.x * C.x + C.y * C.y;
  const float nx = (b2 * (A.y - C.y) + a2 * (C.y - B.y)) + c2 * (B.y - A.y);
  const float dx = (A.x * (C.y - B.y) + B.x * (A.y - C.y)) + C.x * (B.y - A.y);
  const float ny = (a2 * (C.x - B.x) + b2 * (A.x - C.x)) + c2 * (B.x - A.x);
  const float dy = (A.y * (C.x - B.x) + B.y * (A.x - C.x)) + C.y * (B.x - A.x);
  const float cx = 0.5f * (nx / dx);
  const float cy = 0.5f * (ny / dy);
  const float ax = cx - A.x, ay = cy - A.y;
  const float ex = cx - D.x, ey = cy - D.y;
  const float rA = SquareRoot(ax * ax + ay * ay);
  const float rD = SquareRoot(ex * ex + ey * ey);
  return rA - rD > 1e-5f;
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
  FlipStack stack{{}, 0, ProductLength(workspace->pointCount, workspace->pointCount + 1)};
  RefuseNegativeLength(stack.capacity, label);
  BuildFanAdjacency(workspace, edges, workspace->edgeCount);
  // The sweep's triangles now live in the fans.
  ReleaseScratch(workspace, &workspace->triangles);
  if (workspace->outOfRoom) return false;
  stack.entries = WorkspaceScratch<int32_t>(
      workspace,
      RoomFor(*workspace, 6 * static_cast<int64_t>(workspace->triangleCount) + 64, stack.capacity));
  bool result = QueueFailingEdges(workspace, &stack);
  if (result && stack.count > 0) result = RunFlipLoop(workspace, &stack);
  ReleaseScratch(workspace, &stack.entries);
  return result;
}

}  // namespace outline2d
