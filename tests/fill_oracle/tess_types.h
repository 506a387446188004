// The tessellator's records and the operations its phases share. The tessellator turns points
// and constraint edges into the triangles inside the closed outlines: a sweep builds a first
// triangulation, edge flips refine it, and an even-odd flood keeps the inside.
//
// Everything here is self-contained under fill/: the phases talk only through TessWorkspace and
// the points and edge arrays, and every element access is a checked one.
#pragma once

#include "fill_oracle/strided_view.h"

namespace outline2d::oracle {

struct TessTriangle {
  int32_t a, b, c;
};
static_assert(sizeof(TessTriangle) == 12);

// One undirected constraint edge, lo <= hi.
struct EdgeKey {
  int32_t lo, hi;
};

// The triangles around one point, as pairs (p, q): the triangle (owner, p, q) exists.
struct VertexFan {
  StridedView slice;
  int32_t used;
};

// Where the tessellator departs from the plain rules; all off is the plain tessellator.
struct TessRules {
  // A chain list that is full makes the open event fail instead of dropping the chain.
  bool refuseFullChainList;
  // A flip needs a double-precision in-circle test that certifies the point strictly inside.
  bool certifyFlips;
};

struct TessWorkspace {
  NativeArray constraintEdges;  // EdgeKey, sorted, unique
  NativeArray vertexFans;       // VertexFan per point index
  NativeArray triangles;        // TessTriangle, the sweep's output
  int32_t triangleCount;
  NativeArray lowerChainPool;
  NativeArray upperChainPool;
  NativeArray fanPool;
  int32_t edgeCount;
  int32_t chainCapacity;
  int32_t pointCount;
  int32_t halfEdgeCount;
  NativeArray triangleLabels;
  NativeArray sideNeighbors;
  NativeArray sideConstrained;
  int32_t allocator;
  TessRules rules;
  int32_t refusedFlips;  // flips the circle test asked for but the certification refused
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

// Workspace (workspace.cpp).
void ClearWorkspace(TessWorkspace* workspace, int32_t allocator, TessRules rules);
void DisposeWorkspace(TessWorkspace* workspace);

// Sweep (sweep.cpp, insert_point.cpp).
bool SweepTriangulate(TessWorkspace* workspace, const NativeArray& points, int32_t pointCount,
                      const NativeArray& edges, int32_t edgeCount);

// Fans and the constraint edge set (fans.cpp).
void BuildFanAdjacency(TessWorkspace* workspace, const NativeArray& edges, int32_t edgeCount);
bool IsConstraintEdge(const TessWorkspace& workspace, int32_t lo, int32_t hi);
int32_t ApexOf(const TessWorkspace& workspace, int32_t a, int32_t b);
void FanAddTriangle(TessWorkspace* workspace, int32_t a, int32_t b, int32_t c);
void FanRemoveTriangle(TessWorkspace* workspace, int32_t a, int32_t b, int32_t c);
void AddUniqueEdgeKey(const NativeArray& list, EdgeKey key, int32_t* count);

// Flipping (flip.cpp). The stack holds pending edges as (lo, hi) pairs.
struct FlipStack {
  NativeArray entries;
  int32_t count;
};
bool PushFlipPair(FlipStack* stack, int32_t lo, int32_t hi);
bool InCircleExceeds(Point2 a, Point2 b, Point2 c, Point2 d);
bool InCircleCertified(Point2 a, Point2 b, Point2 c, Point2 d);
bool FlipEdges(TessWorkspace* workspace, const NativeArray& points, const NativeArray& edges);

// Classification (classify.cpp). CollectInterior returns an array whose first *keptCount
// triangles are the inside ones.
NativeArray ExtractTriangles(const TessWorkspace& workspace, int32_t* count);
NativeArray LabelTriangles(TessWorkspace* workspace, int32_t* count);
NativeArray CollectInterior(TessWorkspace* workspace, int32_t* keptCount);

// Driver (driver.cpp).
bool RunTessellation(int32_t allocator, TessRules rules, const NativeArray& points,
                     int32_t pointCount, const NativeArray& edges, int32_t edgeCount,
                     const NativeArray& vertexBuffer, int32_t* vertexCount,
                     const NativeArray& indexBuffer, int32_t* indexCount, int32_t* refusedFlips);
struct TessOutput {
  int32_t vertexCount;
  int32_t indexCount;
  int32_t edgeCount;
  int32_t refusedFlips;
};
TessOutput Tessellate(int32_t allocator, TessRules rules, const NativeArray& points,
                      const NativeArray& edges, const NativeArray& outVertices,
                      const NativeArray& outIndices, const NativeArray& outEdges);

}  // namespace outline2d::oracle
