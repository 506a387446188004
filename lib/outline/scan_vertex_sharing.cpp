// ScanVertexSharing: plans how the vertices of an edge list would be split so that no vertex
// starts more than one edge. For every vertex it counts the copies needed and gives the slot of
// its first copy, copies laid out vertex by vertex; it also reports whether any vertex starts
// two or more edges, and the total number of copies. Nothing but the new plan array is written.
#include "abi/routines.h"
#include "frame/arrays.h"
#include "frame/entry.h"
#include "outline/edge_model.h"

namespace outline2d {

namespace {

// An edge that names a vertex outside the plan fails as a checked access to the plan would,
// before anything is written outside it. The counts gathered so far are left in the outputs.
[[noreturn]] __attribute__((noinline, cold)) void FailVertexIndex(int32_t vertexCount,
                                                                  int32_t vertex, uint8_t shared,
                                                                  int32_t slots, uint8_t* anyShared,
                                                                  int32_t* slotCount) {
  *anyShared = shared;
  *slotCount = slots;
  ReportIndexOutOfRange(vertexCount, 0, vertexCount - 1, vertex);
}

void ScanVertexSharing(void*, const NativeArray* edges, int32_t vertexCount, uint8_t* anyShared,
                       int32_t* slotCount, NativeArray* vertexShares) {
  const OutlineEdge* list = static_cast<const OutlineEdge*>(edges->buffer);
  const int32_t edgeCount = edges->length;
  const AtomicSafetyHandle edgesHandle = edges->handle;

  *slotCount = 0;
  *anyShared = 0;
  // A negative vertex count fails here, with the negative-length error of array creation.
  *vertexShares = CreateArrayOf<VertexShare>(vertexCount, kAllocatorPersistent, kUncleared);
  CheckWriteAccess(vertexShares->handle);
  CheckWriteAccess(edgesHandle);
  VertexShare* shares = ElementsOf<VertexShare>(*vertexShares);

  for (int32_t v = 0; v < vertexCount; ++v) shares[v] = VertexShare{0, -1, 0, 0};

  // One copy for every edge that leaves a vertex.
  const uint32_t limit = static_cast<uint32_t>(vertexCount);
  uint8_t shared = 0;
  for (int32_t i = 0; i < edgeCount; ++i) {
    const int32_t v = list[i].start;
    if (static_cast<uint32_t>(v) >= limit) {
      FailVertexIndex(vertexCount, v, shared, i, anyShared, slotCount);
    }
    const int32_t uses = shares[v].useCount + 1;
    shares[v].useCount = uses;
    shared |= static_cast<uint8_t>(uses >= 2);
  }
  int32_t slots = edgeCount > 0 ? edgeCount : 0;

  // One copy for a vertex that edges only reach.
  for (int32_t i = 0; i < edgeCount; ++i) {
    const int32_t v = list[i].end;
    if (static_cast<uint32_t>(v) >= limit) {
      FailVertexIndex(vertexCount, v, shared, slots, anyShared, slotCount);
    }
    const int32_t unused = shares[v].useCount == 0 ? 1 : 0;
    shares[v].useCount += unused;
    slots += unused;
  }

  // Slots in increasing vertex order, without gaps.
  int32_t running = 0;
  for (int32_t v = 0; v < vertexCount; ++v) {
    const int32_t uses = shares[v].useCount;
    shares[v].firstSlot = uses > 0 ? running : -1;
    running += uses;
  }

  *anyShared = shared;
  *slotCount = slots;
}

}  // namespace
}  // namespace outline2d

OUTLINE2D_EXPORT_ROUTINE(ScanVertexSharing, outline2d::ScanVertexSharing,
                         (unused, edges, vertexCount, anyShared, slotCount, vertexShares))
