// FillInterior on arbitrary points and edges: NaN and infinite coordinates, duplicate points,
// zero-length, crossing and repeated edges, open outlines and bad indices.
#include "fuzz_support.h"
#include "outline2d/fill.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  // The fill's scratch grows with the square of the edge count: stay small.
  const int32_t pointCount = data.ConsumeIntegralInRange<int32_t>(0, 40);
  const int32_t edgeCount = data.ConsumeIntegralInRange<int32_t>(0, 48);
  std::vector<Point2> points;
  for (int32_t i = 0; i < pointCount; ++i) points.push_back({Coordinate(data), Coordinate(data)});
  std::vector<OutlineEdge> edgeList;
  for (int32_t i = 0; i < edgeCount; ++i) {
    const bool wild = data.ConsumeIntegralInRange<int>(0, 31) == 0;
    const int32_t limit = pointCount > 0 ? pointCount - 1 : 0;
    edgeList.push_back(
        {wild ? data.ConsumeIntegral<int32_t>() : data.ConsumeIntegralInRange<int32_t>(0, limit),
         data.ConsumeIntegralInRange<int32_t>(0, limit)});
  }

  // The mesh the fill reads: the points as outline vertices (kind -1) and a few indices.
  HostArray<QuadVertex> mesh;
  for (const Point2& p : points) mesh.data().push_back({p.x, p.y, 0, -1, 0, 0, 0});
  HostArray<int32_t> indices({0, 1, 2});
  HostArray<OutlineEdge> edges(edgeList);

  NoLeakScope noLeaks;
  const int32_t vertexCount = static_cast<int32_t>(mesh.data().size());
  ReturnsOrAbortsCleanly([&] {
    FillResult fill = FillInterior(mesh, indices, edges);
    Require(fill.fillStart == 3, "fillStart is not the old index count");
    Require(fill.indices.size() == 3 + fill.fillCount, "index array length");
    Require(fill.fillCount % 3 == 0, "fill count not a multiple of three");
    const auto out = fill.vertices.span();
    for (int32_t k = fill.fillStart; k < fill.fillStart + fill.fillCount; ++k) {
      const int32_t index = fill.indices.span()[k];
      Require(index >= vertexCount && index < static_cast<int32_t>(out.size()),
              "fill index outside the fill vertices");
    }
    for (size_t v = vertexCount; v < out.size(); ++v) {
      Require(out[v].positionZ == 0.0f && out[v].vertexKind == -1.0f, "fill vertex members");
    }
  });
  return 0;
}
