#include "routines.h"

#include <initializer_list>
#include <stdexcept>
#include <string>

#include "outline2d/contract.h"
#include "outline2d/fill.h"
#include "outline2d/host.h"

namespace outline2d::tool {

namespace host = outline2d::host;
using host::HostArray;
using host::ResultArray;

namespace {

template <typename Fn>
Fn Require(Fn routine, const char* name) {
  if (routine == nullptr) {
    throw std::runtime_error(std::string("the library does not provide ") + name);
  }
  return routine;
}

// Runs a raw library call; after an abort the host has reclaimed what the call created, so the
// receiving records are emptied before the error goes on.
void InvokeRaw(const std::function<void()>& call, std::initializer_list<NativeArray*> outputs) {
  try {
    host::Host::Instance().Invoke(call);
  } catch (const host::AbortError&) {
    for (NativeArray* output : outputs) *output = NativeArray{};
    throw;
  }
}

template <typename T>
std::vector<T> Copy(const ResultArray<T>& array) {
  return array.size() > 0 ? array.vector() : std::vector<T>{};
}

}  // namespace

EdgeModel EdgesFromLines(const std::vector<Vertex3>& vertices, const std::vector<int32_t>& lines) {
  const auto routine = Require(host::Host::Instance().exports().lineListToEdges, "LineListToEdges");
  HostArray<int32_t> lineArray(lines);
  ResultArray<OutlineEdge> edges;
  ResultArray<int32_t> starts;
  ResultArray<uint8_t> closed;
  NativeArray* lineRecord = lineArray.get();
  NativeArray* edgeRecord = edges.out();
  NativeArray* startRecord = starts.out();
  NativeArray* closedRecord = closed.out();
  InvokeRaw([&] { routine(lineRecord, edgeRecord, startRecord, closedRecord); },
            {edgeRecord, startRecord, closedRecord});
  return {vertices, Copy(edges), Copy(starts), Copy(closed)};
}

EdgeModel EdgesFromTriangles(const std::vector<Vertex3>& vertices,
                             const std::vector<int32_t>& triangles) {
  HostArray<Vertex3> vertexArray(vertices);
  HostArray<int32_t> triangleArray(triangles);
  const host::TriangleOutline outline = host::TriangleListToEdges(vertexArray, triangleArray);
  return {Copy(outline.vertices), Copy(outline.edges), Copy(outline.shapeStarts),
          Copy(outline.shapeClosed)};
}

ShrinkResult ShrinkOutlines(const EdgeModel& model, float amount) {
  HostArray<Vertex3> vertices(model.vertices);
  HostArray<OutlineEdge> edges(model.edges);
  HostArray<int32_t> starts(model.shapeStarts);
  HostArray<uint8_t> closed(model.shapeClosed);
  const host::ShrunkOutline shrunk = host::ShrinkOutlines(vertices, edges, starts, closed, amount);
  return {Copy(shrunk.vertices), Copy(shrunk.edges), Copy(shrunk.shapeStarts)};
}

void FlipOutlineWinding(EdgeModel& model) {
  const auto routine =
      Require(host::Host::Instance().exports().flipOutlineWinding, "FlipOutlineWinding");
  HostArray<int32_t> starts(model.shapeStarts);
  HostArray<OutlineEdge> edges(model.edges);
  NativeArray* startRecord = starts.get();
  NativeArray* edgeRecord = edges.get();
  InvokeRaw([&] { routine(startRecord, edgeRecord); }, {});
  model.edges = edges.data();
}

SharingPlan ScanVertexSharing(const EdgeModel& model) {
  const auto routine =
      Require(host::Host::Instance().exports().scanVertexSharing, "ScanVertexSharing");
  struct VertexShare {
    int32_t useCount, firstSlot, zero0, zero1;
  };
  HostArray<OutlineEdge> edges(model.edges);
  ResultArray<VertexShare> shares;
  uint8_t anyShared = 0;
  int32_t slotCount = 0;
  NativeArray* edgeRecord = edges.get();
  NativeArray* shareRecord = shares.out();
  const auto vertexCount = static_cast<int32_t>(model.vertices.size());
  InvokeRaw([&] { routine(nullptr, edgeRecord, vertexCount, &anyShared, &slotCount, shareRecord); },
            {shareRecord});
  SharingPlan plan{anyShared != 0, slotCount, {}};
  for (const VertexShare& share : shares.span()) plan.useCount.push_back(share.useCount);
  return plan;
}

QuadMesh BuildQuadMesh(const EdgeModel& model) {
  const host::Exports& exports = host::Host::Instance().exports();
  const auto pair = Require(exports.pairEdgeEndpoints, "PairEdgeEndpoints");
  const auto buildVertices = Require(exports.buildQuadVertices, "BuildQuadVertices");
  const auto buildIndices = Require(exports.buildQuadIndices, "BuildQuadIndices");
  const size_t meshVertexCount = model.vertices.size() + 4 * model.edges.size();
  HostArray<Vertex3> vertices(model.vertices);
  HostArray<OutlineEdge> edges(model.edges);
  HostArray<int32_t> starts(model.shapeStarts);
  // An outline vertex that starts no edge (the end of an open chain) keeps its own position.
  std::vector<Point2> ownPositions(meshVertexCount);
  for (size_t i = 0; i < model.vertices.size(); ++i) {
    ownPositions[i] = {model.vertices[i].x, model.vertices[i].y};
  }
  HostArray<Point2> endpoints(std::move(ownPositions));
  HostArray<QuadVertex> quadVertices{std::vector<QuadVertex>(meshVertexCount)};
  HostArray<int32_t> quadIndices{std::vector<int32_t>(9 * model.edges.size())};
  NativeArray* vertexRecord = vertices.get();
  NativeArray* edgeRecord = edges.get();
  NativeArray* startRecord = starts.get();
  NativeArray* endpointRecord = endpoints.get();
  NativeArray* quadVertexRecord = quadVertices.get();
  NativeArray* quadIndexRecord = quadIndices.get();
  InvokeRaw([&] { pair(vertexRecord, edgeRecord, nullptr, nullptr, endpointRecord); }, {});
  InvokeRaw([&] { buildVertices(vertexRecord, edgeRecord, endpointRecord, quadVertexRecord); }, {});
  InvokeRaw([&] { buildIndices(vertexRecord, edgeRecord, startRecord, nullptr, quadIndexRecord); },
            {});
  return {quadVertices.data(), quadIndices.data()};
}

FilledMesh FillInterior(const QuadMesh& mesh, const std::vector<OutlineEdge>& fillEdges) {
  HostArray<QuadVertex> vertices(mesh.vertices);
  HostArray<int32_t> indices(mesh.indices);
  HostArray<OutlineEdge> edges(fillEdges);
  const host::FillResult fill = host::FillInterior(vertices, indices, edges);
  return {Copy(fill.vertices), Copy(fill.indices), fill.fillStart, fill.fillCount};
}

OutlineBounds MeasureBounds(const std::vector<Vertex3>& vertices) {
  HostArray<Vertex3> array(vertices);
  return host::MeasureBounds(array);
}

}  // namespace outline2d::tool
