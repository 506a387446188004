/*
 * Two typed calls that hand input records to the library and receive newly created arrays in the
 * result arrays of a returned struct. Each takes the input records, passes them to the null-buffer
 * check, and only then opens its receiving records with out(), which point into the local struct.
 * The export runs through a shared wrapper, so an abort empties those records before the struct is
 * destroyed.
 */
#include "outline2d/contract.h"

#include <initializer_list>

#include "host_internal.h"
#include "polygon_services.h"

namespace outline2d::host {

namespace {

// Runs a library call that may abort between a polygon execute and its clean-up; the blocks it
// left with the services go with the rest of the failed call. The host has reclaimed whatever
// the call created, so the receiving records must not be disposed again.
void InvokeWithPolygonServices(CallRef call, std::initializer_list<NativeArray*> outputs) {
  try {
    Host::Instance().Invoke(call);
  } catch (const AbortError&) {
    // Emptying the records must come before the rethrow: unwinding destroys the caller's result
    // arrays, and reset() disposes any record whose buffer is not null, which here would be a
    // block already freed. Only AbortError is handled; any other exception passes through with the
    // records as they are.
    ReclaimPolygonBlocksOfThisThread();
    for (NativeArray* output : outputs) *output = NativeArray{};
    throw;
  }
}

}  // namespace

TriangleOutline TriangleListToEdges(ArrayRef<Vertex3> vertices, ArrayRef<int32_t> triangles) {
  const Exports& exports = Host::Instance().exports();
  TriangleOutline outline;
  NativeArray* vertexRecord = vertices.get();
  NativeArray* triangleRecord = triangles.get();
  RefuseNullBuffers("TriangleListToEdges",
                    {{"vertices", vertexRecord}, {"triangles", triangleRecord}});
  NativeArray* outVertices = outline.vertices.out();
  NativeArray* edges = outline.edges.out();
  NativeArray* shapeStarts = outline.shapeStarts.out();
  NativeArray* shapeClosed = outline.shapeClosed.out();
  // The output list repeats the four records given to the routine. One left out would keep its
  // stale buffer after an abort.
  InvokeWithPolygonServices(
      [&] {
        exports.triangleListToEdges(vertexRecord, triangleRecord, 0, outVertices, edges,
                                    shapeStarts, shapeClosed);
      },
      {outVertices, edges, shapeStarts, shapeClosed});
  return outline;
}

ShrunkOutline ShrinkOutlines(ArrayRef<Vertex3> vertices, ArrayRef<OutlineEdge> edges,
                             ArrayRef<int32_t> shapeStarts, ArrayRef<uint8_t> shapeClosed,
                             float amount) {
  const Exports& exports = Host::Instance().exports();
  ShrunkOutline shrunk;
  NativeArray* vertexRecord = vertices.get();
  NativeArray* edgeRecord = edges.get();
  NativeArray* startRecord = shapeStarts.get();
  NativeArray* closedRecord = shapeClosed.get();
  RefuseNullBuffers("ShrinkOutlines", {{"vertices", vertexRecord},
                                       {"edges", edgeRecord},
                                       {"shapeStarts", startRecord},
                                       {"shapeClosed", closedRecord}});
  NativeArray* outVertices = shrunk.vertices.out();
  NativeArray* outEdges = shrunk.edges.out();
  NativeArray* outShapeStarts = shrunk.shapeStarts.out();
  // The inputs are not in the output list, because they stay the caller's and must survive an
  // abort.
  InvokeWithPolygonServices(
      [&] {
        exports.shrinkOutlines(vertexRecord, edgeRecord, startRecord, closedRecord, amount,
                               outVertices, outEdges, outShapeStarts);
      },
      {outVertices, outEdges, outShapeStarts});
  return shrunk;
}

}  // namespace outline2d::host
