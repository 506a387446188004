// BuildQuadVertices: the vertex array of the outline mesh. One QuadVertex for every outline
// vertex, then four for every edge, the corners of the edge's quad. It only arranges data. No
// check is made: the caller guarantees that edges reference vertices in [0, V) and that the
// attribute and output arrays hold V + 4E elements.
#include "abi/routines.h"
#include "frame/entry.h"
#include "frame/vector4.h"
#include "outline/edge_model.h"
#include "quadmesh/mesh_access.h"

namespace outline2d {

namespace {

constexpr float kOutlineKind = -1.0f;

inline void WriteOutlineVertex(QuadVertex* out, const Vertex3* vertex, const Point2* attribute) {
  const Point2 position = LoadPoint(vertex);
  const Point2 value = LoadPoint(attribute);
  StoreQuadVertex(out, position, kOutlineKind, value);
}

// Four outline vertices: 48 bytes of vertices (x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3) and 32
// bytes of attributes (a0 a1 | a2 a3) become 112 bytes of records, seven lanes each
// (x y 0 -1 0 ax ay), stored as seven four-lane vectors.
__attribute__((always_inline)) inline void WriteFourOutlineVertices(
    QuadVertex* __restrict out, const Vertex3* __restrict vertex,
    const Point2* __restrict attribute) {
  const Float4 a = Load4<Float4>(vertex);
  const Float4 b = Load4<Float4>(reinterpret_cast<const uint8_t*>(vertex) + 16);
  const Float4 c = Load4<Float4>(reinterpret_cast<const uint8_t*>(vertex) + 32);
  const Float4 p = Load4<Float4>(attribute);
  const Float4 q = Load4<Float4>(reinterpret_cast<const uint8_t*>(attribute) + 16);
  const Float4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
  const Float4 kind = {0.0f, kOutlineKind, 0.0f, kOutlineKind};
  const Float4 kindLater = {kOutlineKind, 0.0f, kOutlineKind, 0.0f};
  uint8_t* to = reinterpret_cast<uint8_t*>(out);
  Store4(to + 0, Shuffle<0, 1, 4, 5>(a, kind));                           // x0 y0 0 -1
  Store4(to + 16, Shuffle<0, 4, 5, 6>(zero, Shuffle<0, 1, 7, 7>(p, a)));  // 0 ax0 ay0 x1
  Store4(to + 32, Shuffle<0, 5, 4, 5>(b, kindLater));                     // y1 0 -1 0
  Store4(to + 48, Shuffle<2, 3, 6, 7>(p, b));                             // ax1 ay1 x2 y2
  Store4(to + 64, Shuffle<0, 1, 2, 4>(kind, q));                          // 0 -1 0 ax2
  Store4(to + 80, Shuffle<0, 1, 2, 4>(Shuffle<1, 5, 6, 6>(q, c), zero));  // ay2 x3 y3 0
  Store4(to + 96, Shuffle<0, 1, 6, 7>(kindLater, q));                     // -1 0 ax3 ay3
}

// Eight outline vertices in one step, for blocks known not to overlap.
__attribute__((always_inline)) inline void WriteEightOutlineVertices(
    QuadVertex* __restrict out, const Vertex3* __restrict vertex,
    const Point2* __restrict attribute) {
  WriteFourOutlineVertices(out, vertex, attribute);
  WriteFourOutlineVertices(out + 4, vertex + 4, attribute + 4);
}

void BuildQuadVertices(const NativeArray* vertices, const NativeArray* edges,
                       const NativeArray* attributes, const NativeArray* quadVertices) {
  const int32_t vertexCount = vertices->length;
  const int32_t edgeCount = edges->length;
  const Vertex3* position = static_cast<const Vertex3*>(vertices->buffer);
  const OutlineEdge* list = static_cast<const OutlineEdge*>(edges->buffer);
  const Point2* attribute = static_cast<const Point2*>(attributes->buffer);
  QuadVertex* out = static_cast<QuadVertex*>(quadVertices->buffer);

  // Outline vertex i is mesh vertex i. Eight at a time while more than eight remain and the
  // output block overlaps neither input block; the last one to eight, and every overlapping
  // case, one at a time (which reads each element just before writing its record).
  int32_t i = 0;
  if (vertexCount > 8 &&
      !BlocksOverlap(out, int64_t{vertexCount} * sizeof(QuadVertex), position,
                     int64_t{vertexCount} * sizeof(Vertex3)) &&
      !BlocksOverlap(out, int64_t{vertexCount} * sizeof(QuadVertex), attribute,
                     int64_t{vertexCount} * sizeof(Point2))) {
    const int32_t blocked = (vertexCount - 1) & ~7;
    for (; i < blocked; i += 8) WriteEightOutlineVertices(&out[i], &position[i], &attribute[i]);
  }
  for (; i < vertexCount; ++i) WriteOutlineVertex(&out[i], &position[i], &attribute[i]);

  // Corner c of edge k is mesh vertex V + 4k + c: corners 0, 2 and 3 sit on the start, corner 1
  // on the end. Corner by corner, each read just before its record is written.
  for (int32_t k = 0; k < edgeCount; ++k) {
    const OutlineEdge edge = LoadEdge(&list[k]);
    const int32_t base = CornerBase(vertexCount, k);
    const int32_t corner[4] = {base, WrappingAdd(base, 1), WrappingAdd(base, 2),
                               WrappingAdd(base, 3)};
    StoreQuadVertex(At(out, corner[0]), LoadPoint(At(position, edge.start)), 0.0f,
                    LoadPoint(At(attribute, corner[0])));
    StoreQuadVertex(At(out, corner[1]), LoadPoint(At(position, edge.end)), 0.0f,
                    LoadPoint(At(attribute, corner[1])));
    StoreQuadVertex(At(out, corner[2]), LoadPoint(At(position, edge.start)), 1.0f,
                    LoadPoint(At(attribute, corner[2])));
    StoreQuadVertex(At(out, corner[3]), LoadPoint(At(position, edge.start)), 3.0f,
                    LoadPoint(At(attribute, corner[3])));
  }
}

}  // namespace
}  // namespace outline2d

OUTLINE2D_EXPORT_ROUTINE(BuildQuadVertices, outline2d::BuildQuadVertices,
                         (vertices, edges, attributes, quadVertices))
