/*
 * Calls the library's exported routines through the host on behalf of the benchmarks. Each wrapper
 * looks up its routine, lets Require throw if the pointer is null, and makes the call inside
 * Host::Invoke. Results come back in two ways: some routines fill result arrays passed with out(),
 * others write into host arrays that the caller passes with get().
 */
#include "library_calls.h"

namespace outline2d::bench {
namespace {

using host::Host;

const host::Exports& Exports() {
  return Host::Instance().exports();
}

// Checking before Invoke keeps a null pointer from being called and names the absent routine in
// the exception.
template <typename Fn>
Fn Require(Fn routine, const char* name) {
  if (routine == nullptr) throw NotInLibrary(name);
  return routine;
}

}  // namespace

EdgeModel LineListToEdges(HostArray<int32_t>& lines) {
  auto routine = Require(Exports().lineListToEdges, "LineListToEdges");
  EdgeModel model;
  Host::Instance().Invoke([&] {
    routine(lines.get(), model.edges.out(), model.shapeStarts.out(), model.shapeClosed.out());
  });
  return model;
}

// Works in place: the edges passed in are the ones changed, so a second call starts from the
// flipped list.
void FlipOutlineWinding(HostArray<int32_t>& shapeStarts, HostArray<OutlineEdge>& edges) {
  auto routine = Require(Exports().flipOutlineWinding, "FlipOutlineWinding");
  Host::Instance().Invoke([&] { routine(shapeStarts.get(), edges.get()); });
}

SharingPlan ScanVertexSharing(HostArray<OutlineEdge>& edges, int32_t vertexCount) {
  auto routine = Require(Exports().scanVertexSharing, "ScanVertexSharing");
  SharingPlan plan;
  // The routine reports its flag through a byte, which is turned into a bool after the call.
  uint8_t anyShared = 0;
  Host::Instance().Invoke([&] {
    routine(nullptr, edges.get(), vertexCount, &anyShared, &plan.slotCount, plan.shares.out());
  });
  plan.anyShared = anyShared != 0;
  return plan;
}

// The endpoints array must already have its full length, since it is passed with get() and not as
// a result to be filled. The two optional-looking arguments are passed as null.
void PairEdgeEndpoints(HostArray<Vertex3>& vertices, HostArray<OutlineEdge>& edges,
                       HostArray<Point2>& endpoints) {
  auto routine = Require(Exports().pairEdgeEndpoints, "PairEdgeEndpoints");
  Host::Instance().Invoke(
      [&] { routine(vertices.get(), edges.get(), nullptr, nullptr, endpoints.get()); });
}

void BuildQuadVertices(HostArray<Vertex3>& vertices, HostArray<OutlineEdge>& edges,
                       HostArray<Point2>& attributes, HostArray<QuadVertex>& quadVertices) {
  auto routine = Require(Exports().buildQuadVertices, "BuildQuadVertices");
  Host::Instance().Invoke(
      [&] { routine(vertices.get(), edges.get(), attributes.get(), quadVertices.get()); });
}

// Needs nine index slots per edge beforehand: 4 edges need 36.
void BuildQuadIndices(HostArray<Vertex3>& vertices, HostArray<OutlineEdge>& edges,
                      HostArray<int32_t>& shapeStarts, HostArray<int32_t>& quadIndices) {
  auto routine = Require(Exports().buildQuadIndices, "BuildQuadIndices");
  Host::Instance().Invoke(
      [&] { routine(vertices.get(), edges.get(), shapeStarts.get(), nullptr, quadIndices.get()); });
}

}  // namespace outline2d::bench
