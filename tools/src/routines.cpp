/*
 * Wraps the host's outline routines in functions that take and return the tool's own types. Inputs
 * go into HostArrays, the host routine runs on them, and its result arrays come back as plain
 * vectors through Copy. BuildQuadMesh differs in that it sizes the output arrays itself and has
 * the host fill them, and FillInterior then takes that mesh.
 */
#include "routines.h"

#include <utility>
#include <vector>

#include "outline2d/contract.h"
#include "outline2d/edges.h"
#include "outline2d/fill.h"
#include "outline2d/host.h"

namespace outline2d::tool {

namespace host = outline2d::host;
using host::HostArray;
using host::ResultArray;

namespace {

template <typename T>
std::vector<T> Copy(const ResultArray<T>& array) {
  // An empty result becomes an empty vector without a call to vector().
  return array.size() > 0 ? array.vector() : std::vector<T>{};
}

}  // namespace

EdgeModel EdgesFromLines(const std::vector<Vertex3>& vertices, const std::vector<int32_t>& lines) {
  HostArray<int32_t> lineArray(lines);
  const host::EdgeModel model = host::LineListToEdges(lineArray);
  return {vertices, Copy(model.edges), Copy(model.shapeStarts), Copy(model.shapeClosed)};
}

EdgeModel EdgesFromTriangles(const std::vector<Vertex3>& vertices,
                             const std::vector<int32_t>& triangles) {
  HostArray<Vertex3> vertexArray(vertices);
  HostArray<int32_t> triangleArray(triangles);
  const host::TriangleOutline outline = host::TriangleListToEdges(vertexArray, triangleArray);
  // Vertices and edges are taken from the same result, so the argument's vertices are not carried
  // over as they are in EdgesFromLines.
  return {Copy(outline.vertices), Copy(outline.edges), Copy(outline.shapeStarts),
          Copy(outline.shapeClosed)};
}

ShrinkResult ShrinkOutlines(const EdgeModel& model, float amount) {
  HostArray<Vertex3> vertices(model.vertices);
  HostArray<OutlineEdge> edges(model.edges);
  HostArray<int32_t> starts(model.shapeStarts);
  HostArray<uint8_t> closed(model.shapeClosed);
  const host::ShrunkOutline shrunk = host::ShrinkOutlines(vertices, edges, starts, closed, amount);
  // The closed flags are not part of the result; a caller that needs them still has them in
  // `model`.
  return {Copy(shrunk.vertices), Copy(shrunk.edges), Copy(shrunk.shapeStarts)};
}

void FlipOutlineWinding(EdgeModel& model) {
  HostArray<int32_t> starts(model.shapeStarts);
  HostArray<OutlineEdge> edges(model.edges);
  host::FlipOutlineWinding(starts, edges);
  // Moving the edges back out of the array is what brings the flip into `model`; the starts are
  // only input.
  model.edges = std::move(edges.data());
}

SharingPlan ScanVertexSharing(const EdgeModel& model) {
  HostArray<OutlineEdge> edges(model.edges);
  // The vertex count is passed separately, since edges alone do not show vertices that none of
  // them uses.
  const host::VertexSharing sharing =
      host::ScanVertexSharing(edges, static_cast<int32_t>(model.vertices.size()));
  SharingPlan plan{sharing.anyShared, sharing.slotCount, {}};
  for (const outline2d::VertexShare& share : sharing.shares.span()) {
    // Appended in the order of the shares, so entry i belongs to share i.
    plan.useCount.push_back(share.useCount);
  }
  return plan;
}

QuadMesh BuildQuadMesh(const EdgeModel& model) {
  const auto vertexCount = static_cast<int32_t>(model.vertices.size());
  const auto edgeCount = static_cast<int32_t>(model.edges.size());
  // Both counts are needed before anything is built, because the arrays are made at full size and
  // handed to the host to fill.
  const auto meshVertexCount = static_cast<size_t>(host::QuadVertexCount(vertexCount, edgeCount));
  const auto indexCount = static_cast<size_t>(host::QuadIndexCount(model.shapeStarts, edgeCount));
  HostArray<Vertex3> vertices(model.vertices);
  HostArray<OutlineEdge> edges(model.edges);
  HostArray<int32_t> starts(model.shapeStarts);
  // An outline vertex that starts no edge (the end of an open chain) keeps its own position.
  std::vector<Point2> ownPositions(meshVertexCount);
  // This relies on the mesh having at least as many vertices as the outline, with the outline's
  // own numbers first.
  for (size_t i = 0; i < model.vertices.size(); ++i) {
    ownPositions[i] = {model.vertices[i].x, model.vertices[i].y};
  }
  HostArray<Point2> endpoints(std::move(ownPositions));
  QuadMesh mesh{HostArray<QuadVertex>{std::vector<QuadVertex>(meshVertexCount)},
                HostArray<int32_t>{std::vector<int32_t>(indexCount)}};
  // Pairing has to come before BuildQuadVertices, which takes the endpoints it leaves.
  host::PairEdgeEndpoints(vertices, edges, endpoints);
  host::BuildQuadVertices(vertices, edges, endpoints, mesh.vertices);
  host::BuildQuadIndices(vertices, edges, starts, mesh.indices);
  return mesh;
}

FilledMesh FillInterior(QuadMesh& mesh, std::vector<OutlineEdge> fillEdges) {
  // The edges are taken by value and moved in, so a caller done with its vector can move it here
  // and spare a copy.
  HostArray<OutlineEdge> edges(std::move(fillEdges));
  // The mesh arrays go to the host directly, without being wrapped again, as they are HostArrays
  // already.
  const host::FillResult fill = host::FillInterior(mesh.vertices, mesh.indices, edges);
  return {Copy(fill.vertices), Copy(fill.indices), fill.fillStart, fill.fillCount};
}

OutlineBounds MeasureBounds(const std::vector<Vertex3>& vertices) {
  HostArray<Vertex3> array(vertices);
  return host::MeasureBounds(array);
}

}  // namespace outline2d::tool
