// Typed calls of the edge model and edge-quad mesh routines, with the validation that stands in
// front of the mesh routines, which check nothing themselves.
#include "outline2d/edges.h"

#include <sstream>
#include <string>

#include "host_internal.h"

namespace outline2d::host {

namespace {

// Hands the pointer back unchanged, so a lookup and its check fit in one expression. A member of
// Exports is null until it is resolved. The exception is a plain runtime_error, not InvalidInput,
// because the arguments are not at fault.
template <typename Fn>
Fn Require(Fn routine, const char* name) {
  if (routine == nullptr) {
    throw std::runtime_error(std::string("the library does not export ") + name);
  }
  return routine;
}

[[noreturn]] void Refuse(const char* routine, const std::string& what) {
  throw InvalidInput(std::string(routine) + ": " + what);
}

// Every edge must reference vertices in [0, vertexCount).
void ValidateEdges(const char* routine, std::span<const OutlineEdge> edges, int32_t vertexCount) {
  for (size_t k = 0; k < edges.size(); ++k) {
    const OutlineEdge& edge = edges[k];
    // Both ends are tested on both sides because the indices are signed. With 4 vertices, an edge
    // 3 -> 4 is refused since 4 equals the count; with 0 vertices every edge is refused.
    if (edge.start < 0 || edge.start >= vertexCount || edge.end < 0 || edge.end >= vertexCount) {
      std::ostringstream what;
      what << "edge " << k << " (" << edge.start << " -> " << edge.end
           << ") references a vertex outside the " << vertexCount << " vertices";
      Refuse(routine, what.str());
    }
  }
}

// The needed size is 64-bit, so a requirement beyond the int32 range still compares correctly with
// the length. A longer array passes; only a shorter one is refused.
void ValidateRoom(const char* routine, const char* array, int32_t length, int64_t needed,
                  const char* why) {
  if (length < needed) {
    std::ostringstream what;
    what << array << " holds " << length << " elements; it needs " << needed << " (" << why << ")";
    Refuse(routine, what.str());
  }
}

// The entries the routine reads, up to the first negative one, must lie in [0, E].
void ValidateShapeStarts(const char* routine, std::span<const int32_t> shapeStarts,
                         int32_t edgeCount) {
  // Entries after the first negative one are not looked at: with 6 edges, {0, 3, -1, 99} passes. A
  // start equal to the edge count is allowed too, as it describes a shape with no edges left.
  for (size_t i = 0; i < shapeStarts.size() && shapeStarts[i] >= 0; ++i) {
    if (shapeStarts[i] > edgeCount) {
      std::ostringstream what;
      what << "shape start " << i << " is " << shapeStarts[i] << ", outside [0, " << edgeCount
           << "]";
      Refuse(routine, what.str());
    }
  }
}

}  // namespace

EdgeModel LineListToEdges(ArrayRef<int32_t> lines) {
  Host& host = Host::Instance();
  auto routine = Require(host.exports().lineListToEdges, "LineListToEdges");
  // The receiving records become result arrays only after a normal return: after an abort the
  // host has already reclaimed whatever they point at.
  NativeArray edges{}, shapeStarts{}, shapeClosed{};
  NativeArray* input = lines.get();
  RefuseNullBuffers("LineListToEdges", {{"lines", input}});
  host.Invoke([&] { routine(input, &edges, &shapeStarts, &shapeClosed); });
  // Each out() returns the address of an empty record inside the model, and the assignment makes
  // that result array the owner, so its destructor disposes the library's array. Nothing between
  // the return of Invoke and these assignments may throw, or the arrays would have no owner.
  EdgeModel model;
  *model.edges.out() = edges;
  *model.shapeStarts.out() = shapeStarts;
  *model.shapeClosed.out() = shapeClosed;
  return model;
}

void FlipOutlineWinding(ArrayRef<int32_t> shapeStarts, ArrayRef<OutlineEdge> edges) {
  Host& host = Host::Instance();
  auto routine = Require(host.exports().flipOutlineWinding, "FlipOutlineWinding");
  RefuseNullBuffers("FlipOutlineWinding",
                    {{"shapeStarts", shapeStarts.get()}, {"edges", edges.get()}});
  // No receiving record is passed, so there is nothing to take over or dispose after the call.
  host.Invoke([&] { routine(shapeStarts.get(), edges.get()); });
}

VertexSharing ScanVertexSharing(ArrayRef<OutlineEdge> edges, int32_t vertexCount) {
  Host& host = Host::Instance();
  auto routine = Require(host.exports().scanVertexSharing, "ScanVertexSharing");
  RefuseNullBuffers("ScanVertexSharing", {{"edges", edges.get()}});
  uint8_t anyShared = 0;
  int32_t slotCount = 0;
  NativeArray shares{};
  // The outputs go to locals first, for the same reason as in LineListToEdges: if Invoke throws,
  // no result array has yet seen the shares record, so none tries to dispose it.
  host.Invoke([&] { routine(nullptr, edges.get(), vertexCount, &anyShared, &slotCount, &shares); });
  VertexSharing result;
  result.anyShared = anyShared != 0;
  result.slotCount = slotCount;
  *result.shares.out() = shares;
  return result;
}

// Room for V + 4E elements, for example 4 + 4 * 4 = 20 for 4 vertices and 4 edges. Both counts are
// widened before the arithmetic, since 4E alone overflows int32 from 536,870,912 edges on.
int64_t QuadVertexCount(int32_t vertexCount, int32_t edgeCount) {
  return int64_t{vertexCount} + 4 * int64_t{edgeCount};
}

// Nine indices for each edge in the ranges that the starts describe, up to the first negative
// entry. With 7 edges, {0, 3, -1} gives ranges 0 to 3 and 3 to 7, so 3 + 4 = 7 edges and 63
// indices. Empty starts give 0.
int64_t QuadIndexCount(std::span<const int32_t> shapeStarts, int32_t edgeCount) {
  int64_t edgesProcessed = 0;
  for (size_t i = 0; i < shapeStarts.size() && shapeStarts[i] >= 0; ++i) {
    const int32_t first = shapeStarts[i];
    // A shape ends where the next one starts; the last one before a negative entry or the end of
    // the array runs to the edge count.
    const int32_t end =
        i + 1 < shapeStarts.size() && shapeStarts[i + 1] >= 0 ? shapeStarts[i + 1] : edgeCount;
    // Equal or descending starts add nothing rather than a negative amount. The sum can exceed the
    // edge count: with 6 edges, {0, 6, 0} counts 6 + 0 + 6 = 12, hence 108 indices.
    if (first < end) edgesProcessed += end - first;
  }
  return 9 * edgesProcessed;
}

void PairEdgeEndpoints(ArrayRef<Vertex3> vertices, ArrayRef<OutlineEdge> edges,
                       ArrayRef<Point2> endpoints) {
  constexpr const char* kName = "PairEdgeEndpoints";
  Host& host = Host::Instance();
  auto routine = Require(host.exports().pairEdgeEndpoints, kName);
  RefuseNullBuffers(
      kName,
      {{"vertices", vertices.get()}, {"edges", edges.get()}, {"endpoints", endpoints.get()}});
  // The null check comes first because this walks the edge buffer through span().
  ValidateEdges(kName, edges.span(), vertices.size());
  ValidateRoom(kName, "endpoints", endpoints.size(), QuadVertexCount(vertices.size(), edges.size()),
               "V + 4E");
  host.Invoke([&] { routine(vertices.get(), edges.get(), nullptr, nullptr, endpoints.get()); });
}

void BuildQuadVertices(ArrayRef<Vertex3> vertices, ArrayRef<OutlineEdge> edges,
                       ArrayRef<Point2> attributes, ArrayRef<QuadVertex> quadVertices) {
  constexpr const char* kName = "BuildQuadVertices";
  Host& host = Host::Instance();
  auto routine = Require(host.exports().buildQuadVertices, kName);
  RefuseNullBuffers(kName, {{"vertices", vertices.get()},
                            {"edges", edges.get()},
                            {"attributes", attributes.get()},
                            {"quadVertices", quadVertices.get()}});
  ValidateEdges(kName, edges.span(), vertices.size());
  // One size serves both arrays, so the attributes must already cover the V + 4E elements, not
  // just the V input vertices.
  const int64_t meshVertices = QuadVertexCount(vertices.size(), edges.size());
  ValidateRoom(kName, "attributes", attributes.size(), meshVertices, "V + 4E");
  ValidateRoom(kName, "quadVertices", quadVertices.size(), meshVertices, "V + 4E");
  host.Invoke([&] { routine(vertices.get(), edges.get(), attributes.get(), quadVertices.get()); });
}

void BuildQuadIndices(ArrayRef<Vertex3> vertices, ArrayRef<OutlineEdge> edges,
                      ArrayRef<int32_t> shapeStarts, ArrayRef<int32_t> quadIndices) {
  constexpr const char* kName = "BuildQuadIndices";
  Host& host = Host::Instance();
  auto routine = Require(host.exports().buildQuadIndices, kName);
  RefuseNullBuffers(kName, {{"vertices", vertices.get()},
                            {"edges", edges.get()},
                            {"shapeStarts", shapeStarts.get()},
                            {"quadIndices", quadIndices.get()}});
  ValidateEdges(kName, edges.span(), vertices.size());
  // The starts are checked before they are used to size the index array, so a start beyond the
  // edges is reported as such and does not distort the room asked for.
  ValidateShapeStarts(kName, shapeStarts.span(), edges.size());
  ValidateRoom(kName, "quadIndices", quadIndices.size(),
               QuadIndexCount(shapeStarts.span(), edges.size()),
               "nine per edge of the processed shapes");
  host.Invoke(
      [&] { routine(vertices.get(), edges.get(), shapeStarts.get(), nullptr, quadIndices.get()); });
}

}  // namespace outline2d::host
