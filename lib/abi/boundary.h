// Every record that crosses the library boundary: the array record and its safety handle, the
// element records the routines read and write, and the records of the polygon requests. A host
// reads and writes these bytes directly, so each layout is fixed to the byte: the tables below
// draw them (offsets and widths in bytes, little-endian) and the static_asserts hold the code to
// the tables. The names and signatures of the host services are in abi/host_services.h, the
// routines in abi/routines.h.
//
// The library, the reference host, its tests and any other host include this header; it needs
// nothing but <stddef.h> and <stdint.h>, so it builds freestanding.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace outline2d {

// ---- arrays ---------------------------------------------------------------------------------

// Allocator labels as the host understands them.
enum AllocatorLabel : int32_t {
  kAllocatorNone = 0,        // disposing a record with a buffer fails
  kAllocatorNotOwned = 1,    // the record owns no memory: disposal frees nothing
  kAllocatorTemp = 2,        // its handle comes from GetTempMemoryHandle_Injected
  kAllocatorTempJob = 3,     //
  kAllocatorPersistent = 4,  // every array a routine creates for its caller
  kAllocatorFirstCustom = 64,
};

// AtomicSafetyHandle, 16 bytes. Whenever the library hands a handle to the host it passes the
// address of a copy with this layout.
//
//   offset  width  field
//        0      8  node      address of the host's 32-bit version word
//        8      4  version   what the word must read (under the access's mask) for the access
//       12      4  extra     the host's own; carried unchanged
struct AtomicSafetyHandle {
  uint32_t* node;
  uint32_t version;
  uint32_t extra;
};

// NativeArray, 48 bytes, 8-byte aligned, passed by address. A full-range array has minIndex 0
// and maxIndex length - 1; any other pair restricts checked access to that range.
//
//   offset  width  field
//        0      8  buffer        address of element 0
//        8      4  length        signed
//       12      4  minIndex      lowest index a checked access admits
//       16      4  maxIndex      highest index a checked access admits
//       20      4  zero0         0
//       24     16  handle        AtomicSafetyHandle: node (24), version (32), extra (36)
//       40      4  allocatorId   an AllocatorLabel, signed
//       44      4  zero1         0
struct NativeArray {
  void* buffer;
  int32_t length;
  int32_t minIndex;
  int32_t maxIndex;
  int32_t zero0;
  AtomicSafetyHandle handle;
  int32_t allocatorId;
  int32_t zero1;
};

static_assert(sizeof(AtomicSafetyHandle) == 16, "handle is 16 bytes");
static_assert(offsetof(AtomicSafetyHandle, node) == 0 &&
              offsetof(AtomicSafetyHandle, version) == 8 &&
              offsetof(AtomicSafetyHandle, extra) == 12);
static_assert(sizeof(NativeArray) == 48, "NativeArray is 48 bytes");
static_assert(alignof(NativeArray) == 8, "NativeArray is 8-byte aligned");
static_assert(offsetof(NativeArray, buffer) == 0);
static_assert(offsetof(NativeArray, length) == 8);
static_assert(offsetof(NativeArray, minIndex) == 12);
static_assert(offsetof(NativeArray, maxIndex) == 16);
static_assert(offsetof(NativeArray, zero0) == 20);
static_assert(offsetof(NativeArray, handle) == 24);
static_assert(offsetof(NativeArray, allocatorId) == 40);
static_assert(offsetof(NativeArray, zero1) == 44);

// ---- elements -------------------------------------------------------------------------------

// Vertex3, 12 bytes: an outline vertex. The routines use x and y; z is carried or written 0.
//
//   offset  width  field
//        0      4  x   float
//        4      4  y   float
//        8      4  z   float
struct Vertex3 {
  float x, y, z;
};

// Point2, 8 bytes: a point of the polygon services and of the mesh routines' attribute arrays.
//
//   offset  width  field
//        0      4  x   float
//        4      4  y   float
struct Point2 {
  float x, y;
};

// OutlineEdge, 8 bytes: the vertex an edge leaves and the one it reaches.
//
//   offset  width  field
//        0      4  start   int32 vertex index
//        4      4  end     int32 vertex index
struct OutlineEdge {
  int32_t start;
  int32_t end;
};

// VertexShare, 16 bytes, one per vertex (ScanVertexSharing): how the copies of the vertex would
// be laid out if shared vertices were split. They occupy slots firstSlot .. firstSlot +
// useCount - 1.
//
//   offset  width  field
//        0      4  useCount    edges leaving the vertex; 1 if edges only reach it; else 0
//        4      4  firstSlot   -1 when useCount is 0
//        8      4  reserved0   0
//       12      4  reserved1   0
struct VertexShare {
  int32_t useCount;
  int32_t firstSlot;
  int32_t reserved0;
  int32_t reserved1;
};

// QuadVertex, 28 bytes: a vertex of the outline mesh. Mesh vertex i < V is outline vertex i;
// corner c of edge k is mesh vertex V + 4k + c.
//
//   offset  width  field
//        0      4  positionX    float
//        4      4  positionY    float
//        8      4  positionZ    float, 0
//       12      4  vertexKind   float: -1 outline or fill vertex; 0, 0, 1, 3 for corners 0 to 3
//       16      4  spare        float, 0
//       20      4  attributeX   float
//       24      4  attributeY   float
struct QuadVertex {
  float positionX, positionY, positionZ;
  float vertexKind;
  float spare;
  float attributeX, attributeY;
};

// OutlineBounds, 24 bytes (MeasureBounds): centre and half-extents, z always 0.
//
//   offset  width  field
//        0     12  centerX, centerY, centerZ   floats
//       12     12  extentX, extentY, extentZ   floats
struct OutlineBounds {
  float centerX, centerY, centerZ;
  float extentX, extentY, extentZ;
};

static_assert(sizeof(Vertex3) == 12 && sizeof(Point2) == 8 && sizeof(OutlineEdge) == 8);
static_assert(offsetof(Vertex3, z) == 8 && offsetof(Point2, y) == 4);
static_assert(offsetof(OutlineEdge, start) == 0 && offsetof(OutlineEdge, end) == 4);
static_assert(sizeof(VertexShare) == 16);
static_assert(offsetof(VertexShare, useCount) == 0 && offsetof(VertexShare, firstSlot) == 4 &&
              offsetof(VertexShare, reserved0) == 8 && offsetof(VertexShare, reserved1) == 12);
static_assert(sizeof(QuadVertex) == 28);
static_assert(offsetof(QuadVertex, positionX) == 0 && offsetof(QuadVertex, positionY) == 4 &&
              offsetof(QuadVertex, positionZ) == 8 && offsetof(QuadVertex, vertexKind) == 12 &&
              offsetof(QuadVertex, spare) == 16 && offsetof(QuadVertex, attributeX) == 20 &&
              offsetof(QuadVertex, attributeY) == 24);
static_assert(sizeof(OutlineBounds) == 24 && offsetof(OutlineBounds, extentX) == 12);

// ---- polygon requests -----------------------------------------------------------------------
//
// The library passes these values unchanged; the host gives them their meaning. The names are
// what the reference host reads them as (docs/polygon-services.md).

// PathParams, 8 bytes, one per path, in an array parallel to the path sizes. The two services
// read the same two words differently:
//
//   offset  width  clip (Clipper2D)                      offset (ClipperOffset2D)
//        0      4  clip.role: 0 subject, 1 clip           offset.endType: 0 closed polygon,
//                                                           1 closed line, 2..4 open ends
//        4      4  clip.closed: nonzero closed, 0 open    offset.join: 0 the call's join,
//                                                           1 miter, 2 square, 3 round
struct ClipPath {
  int32_t role;
  int32_t closed;
};
struct OffsetPath {
  int32_t endType;
  int32_t join;
};
union PathParams {
  ClipPath clip;
  OffsetPath offset;
};

// ClipParams, 20 bytes, passed by address (of a copy) to the clip execute.
//
//   offset  width  field
//        0      4  operation            0 union, 1 intersection, 2 difference, 3 exclusive or
//        4      4  subjectFillRule      0 even-odd, 1 non-zero, 2 positive, 3 negative
//        8      4  clipFillRule         numbered as above
//       12      4  strictlySimple       nonzero: the result is made strictly simple
//       16      4  reverseOrientation   nonzero: outer outlines come back clockwise
struct ClipParams {
  int32_t operation;
  int32_t subjectFillRule;
  int32_t clipFillRule;
  int32_t strictlySimple;
  int32_t reverseOrientation;
};

// The clip execute's status block, 16 bytes: the service writes it, the library keeps it in an
// array of its own and never reads it.
//
//   offset  width  field (as the reference host writes it)
//        0      4  status: 0 done, 1 invalid request, 2 failed
//        4      4  paths returned
//        8      4  points returned
//       12      4  0
struct ClipStatusBlock {
  uint64_t words[2];
};

static_assert(sizeof(ClipPath) == 8 && sizeof(OffsetPath) == 8 && sizeof(PathParams) == 8);
static_assert(alignof(PathParams) == 4);
static_assert(offsetof(ClipPath, closed) == 4 && offsetof(OffsetPath, join) == 4);
static_assert(sizeof(ClipParams) == 20 && offsetof(ClipParams, reverseOrientation) == 16);
static_assert(sizeof(ClipStatusBlock) == 16);

}  // namespace outline2d
