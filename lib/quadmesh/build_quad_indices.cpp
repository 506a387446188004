// BuildQuadIndices: the index list of the outline mesh, shape by shape. Every edge gets three
// triangles, (s, corner 0, corner 1), (corner 1, e, s) and (s, corner 2, corner 3); a shape's
// block holds first the six-index groups of all its edges, then the three-index groups.
// Indices are reduced to their low 16 bits and stored in 32-bit slots. No check is made: the
// caller guarantees that shape starts lie in [0, E] and that the output has room for nine
// indices per edge of the processed shapes.
#include "abi/routines.h"
#include "frame/entry.h"
#include "frame/vector4.h"
#include "outline/edge_access.h"
#include "quadmesh/mesh_access.h"

namespace outline2d {

namespace {

// Two indices, as one 8-byte store (little-endian: the first index in the low half).
inline uint64_t Pair(uint32_t first, uint32_t second) {
  return uint64_t{first} | (uint64_t{second} << 32);
}
inline void StorePair(int32_t* at, uint64_t pair) {
  __builtin_memcpy(at, &pair, sizeof(pair));
}
inline void StorePair(int32_t* at, int32_t first, int32_t second) {
  StorePair(at, Pair(static_cast<uint32_t>(first), static_cast<uint32_t>(second)));
}

// The first-pass group of an edge, reduced after adding: s, b, b+1, b+1, e, s. The values
// depend only on the edge read before the stores.
inline void WriteEdgeTriangles(int32_t* out, OutlineEdge edge, int32_t base) {
  const uint32_t start = static_cast<uint32_t>(Low16(edge.start));
  const uint32_t corner1 = static_cast<uint32_t>(Low16(WrappingAdd(base, 1)));
  StorePair(out, Pair(start, static_cast<uint32_t>(Low16(base))));
  StorePair(out + 2, Pair(corner1, corner1));
  StorePair(out + 4, Pair(static_cast<uint32_t>(Low16(edge.end)), start));
}

// The second-pass group of an edge. Here the reduction comes before adding 2 or 3, so the
// stored values reach 65538.
inline void WriteCornerTriangle(int32_t* out, int32_t start, int32_t base) {
  const int32_t corner = Low16(base);
  StorePair(out, Low16(start), corner + 2);
  out[2] = corner + 3;
}

// Four second-pass groups from starts s and reduced corners c (s0 c0+2 c0+3 s1 ...), stored as
// three four-lane vectors.
__attribute__((always_inline)) inline void WriteFourCornerTriangles(int32_t* __restrict out,
                                                                    Int4 start, Int4 corner) {
  const Int4 second = corner + 2;
  const Int4 third = corner + 3;
  const Int4 pairs = Shuffle<1, 5, 2, 6>(second, third);  // c1+2 c1+3 c2+2 c2+3
  Store4(out, Shuffle<0, 1, 4, 2>(Shuffle<0, 4, 1, 5>(start, second), third));
  Store4(out + 4, Shuffle<0, 1, 6, 2>(pairs, start));
  Store4(out + 8, Shuffle<0, 1, 4, 5>(Shuffle<6, 3, 3, 3>(start, third),
                                      Shuffle<3, 7, 3, 7>(second, third)));
}

// Eight second-pass groups in one step, for an output block that does not overlap the edges.
__attribute__((always_inline)) inline void WriteEightCornerTriangles(
    int32_t* __restrict out, const OutlineEdge* __restrict list, int32_t base) {
  const Int4 low16 = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  const Int4 e0 = Load4<Int4>(list);
  const Int4 e1 = Load4<Int4>(list + 2);
  const Int4 e2 = Load4<Int4>(list + 4);
  const Int4 e3 = Load4<Int4>(list + 6);
  // Corner 0 of edge k is base + 4k, formed with wrapping (unsigned) lane arithmetic.
  const UInt4 first = UInt4{0, 4, 8, 12} + static_cast<uint32_t>(base);
  const UInt4 later = first + 16u;
  WriteFourCornerTriangles(out, Shuffle<0, 2, 4, 6>(e0, e1) & low16,
                           __builtin_convertvector(first, Int4) & low16);
  WriteFourCornerTriangles(out + 12, Shuffle<0, 2, 4, 6>(e2, e3) & low16,
                           __builtin_convertvector(later, Int4) & low16);
}

constexpr int32_t kBlockedSecondPassMinimum = 41;

void BuildQuadIndices(const NativeArray* vertices, const NativeArray* edges,
                      const NativeArray* shapeStarts, void*, const NativeArray* quadIndices) {
  const int32_t vertexCount = vertices->length;
  const int32_t edgeCount = edges->length;
  const int32_t shapeCount = shapeStarts->length;
  const OutlineEdge* list = static_cast<const OutlineEdge*>(edges->buffer);
  const int32_t* starts = static_cast<const int32_t*>(shapeStarts->buffer);
  int32_t* out = static_cast<int32_t*>(quadIndices->buffer);

  int32_t j = 0;  // write position, in wrapping signed 32-bit arithmetic
  ShapeEdges shape;
  for (int32_t i = 0; UncheckedShapeAt(starts, shapeCount, i, edgeCount, &shape); ++i) {
    const int32_t first = shape.first, end = shape.end;
    if (first >= end) continue;

    // First pass: the two triangles over the edge and corners 0 and 1, reduced after adding.
    for (int32_t k = first; k < end; ++k) {
      WriteEdgeTriangles(At(out, j), LoadEdge(&list[k]), CornerBase(vertexCount, k));
      j = WrappingAdd(j, 6);
    }

    // Second pass: the triangle over corners 2 and 3.
    const int32_t count = end - first;
    int32_t k = first;
    if (count >= kBlockedSecondPassMinimum &&
        !BlocksOverlap(At(out, j), int64_t{count} * 12, list,
                       int64_t{edgeCount} * sizeof(OutlineEdge))) {
      const int32_t blockedEnd = first + (count & ~7);
      for (; k < blockedEnd; k += 8) {
        WriteEightCornerTriangles(At(out, j), &list[k], CornerBase(vertexCount, k));
        j = WrappingAdd(j, 24);
      }
    }
    for (; k < end; ++k) {
      WriteCornerTriangle(At(out, j), list[k].start, CornerBase(vertexCount, k));
      j = WrappingAdd(j, 3);
    }
  }
}

}  // namespace
}  // namespace outline2d

OUTLINE2D_EXPORT_ROUTINE(BuildQuadIndices, outline2d::BuildQuadIndices,
                         (vertices, edges, shapeStarts, unused, quadIndices))
