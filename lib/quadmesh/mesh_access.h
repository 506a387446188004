// Unchecked element access shared by the outline mesh routines. Their callers guarantee sizes
// and indices; these helpers only fix how elements are moved: through byte copies of fixed
// size, which keep every bit of a float (NaN payloads included) and may alias anything, so the
// order of reads and writes stays the order of the code even when caller blocks overlap.
#pragma once

#include "abi/boundary.h"
#include "outline/edge_model.h"

namespace outline2d {

// The (x, y) of a vertex record, or a two-float element.
inline Point2 LoadPoint(const void* at) {
  Point2 point;
  __builtin_memcpy(&point, at, sizeof(point));
  return point;
}
inline void StorePoint(void* at, Point2 point) {
  __builtin_memcpy(at, &point, sizeof(point));
}

inline OutlineEdge LoadEdge(const OutlineEdge* at) {
  OutlineEdge edge;
  __builtin_memcpy(&edge, at, sizeof(edge));
  return edge;
}

// Written in four pieces straight into place: position, z with the kind, spare, attribute
// (z and spare are +0.0; the records are little-endian).
inline void StoreQuadVertex(QuadVertex* at, Point2 position, float kind, Point2 attribute) {
  uint8_t* bytes = reinterpret_cast<uint8_t*>(at);
  uint32_t kindBits;
  __builtin_memcpy(&kindBits, &kind, sizeof(kindBits));
  const uint64_t zAndKind = uint64_t{kindBits} << 32;
  const uint32_t spare = 0;
  __builtin_memcpy(bytes + offsetof(QuadVertex, positionX), &position, sizeof(position));
  __builtin_memcpy(bytes + offsetof(QuadVertex, positionZ), &zAndKind, sizeof(zAndKind));
  __builtin_memcpy(bytes + offsetof(QuadVertex, spare), &spare, sizeof(spare));
  __builtin_memcpy(bytes + offsetof(QuadVertex, attributeX), &attribute, sizeof(attribute));
}

// Element `index` of a block, for indices formed in wrapping signed 32-bit arithmetic.
template <typename T>
inline T* At(T* block, int32_t index) {
  return block + static_cast<ptrdiff_t>(index);
}

// Mesh vertex of corner 0 of edge k: V + 4k, formed in wrapping signed 32-bit arithmetic.
inline int32_t CornerBase(int32_t vertexCount, int32_t edge) {
  return static_cast<int32_t>(static_cast<uint32_t>(vertexCount) +
                              4u * static_cast<uint32_t>(edge));
}

// Whether the byte ranges [a, a + aBytes) and [b, b + bBytes) share a byte.
inline bool BlocksOverlap(const void* a, int64_t aBytes, const void* b, int64_t bBytes) {
  const uintptr_t aStart = reinterpret_cast<uintptr_t>(a);
  const uintptr_t bStart = reinterpret_cast<uintptr_t>(b);
  return aBytes > 0 && bBytes > 0 && aStart < bStart + static_cast<uintptr_t>(bBytes) &&
         bStart < aStart + static_cast<uintptr_t>(aBytes);
}

}  // namespace outline2d
