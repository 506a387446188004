// One allocation of a call fails, at a point the fuzzer picks. The routine and its inputs come
// from the fuzzer; a first run, traced, lists the call's allocations; the host then makes the
// chosen one return null (Host::FailAllocationAfter) and the call runs again. It must leave
// through the abort path with the failure a null block raises, holding no block, safety handle
// or polygon result afterwards; and a third run must do exactly what the first did.
//
// Only non-empty requests are failed: a host must answer a 0-byte request with a block (the
// library releases an array's handle only through its block), so failing one would test a host
// that breaks its side of the contract.
#include <cstring>
#include <string>

#include "fuzz_rings.h"
#include "outline2d/contract.h"
#include "outline2d/edges.h"
#include "outline2d/fill.h"

using namespace fuzz;

namespace {

// A call's outcome as bytes: its outputs after a return, the type and message after an abort,
// the refusal after one.
using Call = std::function<std::string()>;

template <typename T>
void Append(std::string* bytes, std::span<const T> values) {
  bytes->append(reinterpret_cast<const char*>(values.data()), values.size_bytes());
  bytes->push_back('|');
}

template <typename T>
void AppendValue(std::string* bytes, const T& value) {
  Append(bytes, std::span<const T>(&value, 1));
}

std::string Outcome(const Call& call) {
  try {
    return "returned " + call();
  } catch (const AbortError& e) {
    Require(LibraryExceptionTypes().count(e.typeName()) != 0, "unexpected type " + e.typeName());
    return "aborted " + e.typeName() + ": " + e.message();
  } catch (const InvalidInput& e) {
    return std::string("refused ") + e.what();
  }
}

// Makes the allocation after `successes` good ones on this thread return null, for the scope.
class FailingAllocation {
 public:
  explicit FailingAllocation(int32_t successes) { Host::FailAllocationAfter(successes); }
  ~FailingAllocation() { Host::FailAllocationAfter(-1); }
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
};

// The sizes the traced host calls asked MallocTracked for, in order ("MallocTracked size
// alignment label").
std::vector<int64_t> AllocationSizes(const std::vector<std::string>& trace) {
  static constexpr char kPrefix[] = "MallocTracked ";
  std::vector<int64_t> sizes;
  for (const std::string& entry : trace) {
    if (entry.rfind(kPrefix, 0) == 0) sizes.push_back(std::stoll(entry.substr(sizeof kPrefix - 1)));
  }
  return sizes;
}

void Check(FuzzedDataProvider& data, const Call& call) {
  NoLeakScope noLeaks;
  Host::StartTrace();
  const std::string first = Outcome(call);
  const std::vector<int64_t> sizes = AllocationSizes(Host::StopTrace());
  TakePolygonRequests();  // recorded while the trace ran; not needed

  std::vector<int32_t> failable;
  for (size_t k = 0; k < sizes.size(); ++k) {
    if (sizes[k] > 0) failable.push_back(static_cast<int32_t>(k));
  }
  if (failable.empty()) return;
  const int32_t chosen = failable[data.ConsumeIntegral<uint16_t>() % failable.size()];

  const Holdings before = Held();
  void* const frameHead = Host::FrameHead();
  std::string failed;
  {
    FailingAllocation failing(chosen);
    failed = Outcome(call);
  }
  Require(failed == "aborted System.ArgumentNullException: destination",
          "allocation " + std::to_string(chosen) + " of " + std::to_string(sizes.size()) +
              " failed, and the call " + failed.substr(0, 80));
  RequireHeld(before, "the failed allocation");
  Require(CountPolygonBlocks().live == 0, "the failed allocation left polygon results live");
  Require(Host::FrameHead() == frameHead, "the failed allocation left a frame linked");
  Require(Outcome(call) == first, "after the failed allocation the call does something else");
}

// ---- inputs ---------------------------------------------------------------------------------

int32_t Index(FuzzedDataProvider& data, int32_t count) {
  if (data.ConsumeIntegralInRange<int>(0, 31) == 0) return data.ConsumeIntegral<int32_t>();
  return data.ConsumeIntegralInRange<int32_t>(0, count > 0 ? count - 1 : 0);
}

std::vector<Vertex3> RawVertices(FuzzedDataProvider& data, int32_t most) {
  std::vector<Vertex3> vertices(data.ConsumeIntegralInRange<int32_t>(0, most));
  for (Vertex3& v : vertices) v = {Coordinate(data), Coordinate(data), 0};
  return vertices;
}

std::vector<OutlineEdge> RawEdges(FuzzedDataProvider& data, int32_t vertexCount, int32_t most) {
  std::vector<OutlineEdge> edges(data.ConsumeIntegralInRange<int32_t>(0, most));
  for (OutlineEdge& e : edges) e = {Index(data, vertexCount), Index(data, vertexCount)};
  return edges;
}

std::vector<Vertex3> VerticesOf(const Rings& rings) {
  std::vector<Vertex3> vertices;
  for (const Point2& p : rings.points) vertices.push_back({p.x, p.y, 0});
  return vertices;
}

std::string EdgeModelBytes(const EdgeModel& model) {
  std::string bytes;
  Append(&bytes, model.edges.span());
  Append(&bytes, model.shapeStarts.span());
  Append(&bytes, model.shapeClosed.span());
  return bytes;
}

void FuzzLineList(FuzzedDataProvider& data) {
  const int32_t vertexCount = data.ConsumeIntegralInRange<int32_t>(0, 32);
  HostArray<int32_t> lines;
  const int32_t count = data.ConsumeIntegralInRange<int32_t>(0, 96);
  for (int32_t i = 0; i < count; ++i) lines.data().push_back(Index(data, vertexCount));
  Check(data, [&] { return EdgeModelBytes(LineListToEdges(lines)); });
}

void FuzzVertexSharing(FuzzedDataProvider& data) {
  const int32_t vertexCount = data.ConsumeIntegralInRange<int32_t>(-2, 64);
  HostArray<OutlineEdge> edges(RawEdges(data, vertexCount, 96));
  Check(data, [&] {
    VertexSharing sharing = ScanVertexSharing(edges, vertexCount);
    std::string bytes;
    AppendValue(&bytes, sharing.anyShared);
    AppendValue(&bytes, sharing.slotCount);
    Append(&bytes, sharing.shares.span());
    return bytes;
  });
}

void FuzzTriangleList(FuzzedDataProvider& data) {
  HostArray<Vertex3> vertices(RawVertices(data, 24));
  const int32_t vertexCount = static_cast<int32_t>(vertices.data().size());
  HostArray<int32_t> triangles;
  const int32_t count = data.ConsumeIntegralInRange<int32_t>(0, 48);
  for (int32_t i = 0; i < count; ++i) triangles.data().push_back(Index(data, vertexCount));
  Check(data, [&] {
    TriangleOutline outline = TriangleListToEdges(vertices, triangles);
    std::string bytes;
    Append(&bytes, outline.vertices.span());
    Append(&bytes, outline.edges.span());
    Append(&bytes, outline.shapeStarts.span());
    Append(&bytes, outline.shapeClosed.span());
    return bytes;
  });
}

// Closed rings (and sometimes an open tail) most of the time, raw edge models otherwise.
void FuzzShrink(FuzzedDataProvider& data) {
  HostArray<Vertex3> vertices;
  HostArray<OutlineEdge> edges;
  HostArray<int32_t> starts;
  HostArray<uint8_t> closed;
  if (data.ConsumeBool()) {
    const Rings rings = GenerateRings(data, 64);
    vertices.data() = VerticesOf(rings);
    edges.data() = rings.edges;
    starts.data() = rings.ringStarts;
    closed.data().assign(rings.ringStarts.size(), 1);
  } else {
    vertices.data() = RawVertices(data, 24);
    edges.data() = RawEdges(data, static_cast<int32_t>(vertices.data().size()), 24);
    const int32_t edgeCount = static_cast<int32_t>(edges.data().size());
    const int32_t shapeCount = data.ConsumeIntegralInRange<int32_t>(0, 6);
    for (int32_t i = 0; i < shapeCount; ++i) {
      starts.data().push_back(data.ConsumeIntegralInRange<int32_t>(-1, edgeCount + 1));
      closed.data().push_back(data.ConsumeIntegral<uint8_t>());
    }
  }
  const float amount = data.ConsumeIntegralInRange<int>(-8, 8) / 4.0f;
  Check(data, [&] {
    ShrunkOutline shrunk = ShrinkOutlines(vertices, edges, starts, closed, amount);
    std::string bytes;
    Append(&bytes, shrunk.vertices.span());
    Append(&bytes, shrunk.edges.span());
    Append(&bytes, shrunk.shapeStarts.span());
    return bytes;
  });
}

// Generated outlines large enough that the fill's scratch outgrows its arena and is allocated
// piece by piece (past about 200 points; the count of allocations stops growing near 400), or a
// few raw points and edges.
void FuzzFill(FuzzedDataProvider& data) {
  Rings outline;
  if (data.ConsumeBool()) {
    outline = GenerateRings(data, 400);
  } else {
    for (const Vertex3& v : RawVertices(data, 32)) outline.points.push_back({v.x, v.y});
    outline.edges = RawEdges(data, static_cast<int32_t>(outline.points.size()), 48);
  }
  HostArray<QuadVertex> mesh;
  for (const Point2& p : outline.points) mesh.data().push_back({p.x, p.y, 0, -1, 0, 0, 0});
  HostArray<int32_t> indices({0, 1, 2});
  HostArray<OutlineEdge> edges(outline.edges);
  Check(data, [&] {
    FillResult fill = FillInterior(mesh, indices, edges);
    std::string bytes;
    Append(&bytes, fill.vertices.span());
    Append(&bytes, fill.indices.span());
    AppendValue(&bytes, fill.fillStart);
    AppendValue(&bytes, fill.fillCount);
    return bytes;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  switch (data.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
      FuzzLineList(data);
      break;
    case 1:
      FuzzVertexSharing(data);
      break;
    case 2:
      FuzzTriangleList(data);
      break;
    case 3:
      FuzzShrink(data);
      break;
    default:
      FuzzFill(data);
      break;
  }
  return 0;
}
