/*
 * Runs the library's fillInterior routine on a mesh and its outline edges; the routine writes the
 * new vertices, the indices and the start and count of the fill straight into the result that is
 * returned.
 */
#include "outline2d/fill.h"

#include "host_internal.h"

namespace outline2d::host {

FillResult FillInterior(ArrayRef<QuadVertex> meshVertices, ArrayRef<int32_t> meshIndices,
                        ArrayRef<OutlineEdge> outlineEdges) {
  const Exports& exports = Host::Instance().exports();
  FillResult result;
  NativeArray* vertexRecord = meshVertices.get();
  NativeArray* indexRecord = meshIndices.get();
  NativeArray* edgeRecord = outlineEdges.get();
  // Checked before the library is entered, so a refused call has created nothing that would need
  // to be reclaimed.
  RefuseNullBuffers(
      "FillInterior",
      {{"meshVertices", vertexRecord}, {"meshIndices", indexRecord}, {"outlineEdges", edgeRecord}});
  NativeArray* outVertices = result.vertices.out();
  NativeArray* outIndices = result.indices.out();
  try {
    Host::Instance().Invoke([&] {
      exports.fillInterior(vertexRecord, indexRecord, edgeRecord, outVertices, outIndices,
                           &result.fillStart, &result.fillCount);
    });
  } catch (const AbortError&) {
    // The host reclaimed what the failed call created; the records must not be freed again.
    *outVertices = NativeArray{};
    *outIndices = NativeArray{};
    throw;
  }
  return result;
}

}  // namespace outline2d::host
