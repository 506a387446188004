// FillInterior on arbitrary points and edges: NaN and infinite coordinates, duplicate points,
// zero-length, crossing and repeated edges, open outlines and bad indices; and on generated
// outlines of up to about a thousand points (fuzz_rings.h), whose fill is checked against their
// even-odd area while they are still clean.
#include <cstring>

#include "fuzz_rings.h"
#include "outline2d/fill.h"

using namespace fuzz;

namespace {

// Points and edges spelled out byte by byte: small, since every coordinate costs bytes.
Rings RawOutline(FuzzedDataProvider& data) {
  Rings raw;
  const int32_t pointCount = data.ConsumeIntegralInRange<int32_t>(0, 64);
  const int32_t edgeCount = data.ConsumeIntegralInRange<int32_t>(0, 80);
  for (int32_t i = 0; i < pointCount; ++i) {
    raw.points.push_back({Coordinate(data), Coordinate(data)});
  }
  for (int32_t i = 0; i < edgeCount; ++i) {
    const bool wild = data.ConsumeIntegralInRange<int>(0, 31) == 0;
    const int32_t limit = pointCount > 0 ? pointCount - 1 : 0;
    raw.edges.push_back(
        {wild ? data.ConsumeIntegral<int32_t>() : data.ConsumeIntegralInRange<int32_t>(0, limit),
         data.ConsumeIntegralInRange<int32_t>(0, limit)});
  }
  return raw;
}

double SignedTriangleArea(const QuadVertex& a, const QuadVertex& b, const QuadVertex& c) {
  return ((static_cast<double>(b.positionX) - a.positionX) *
              (static_cast<double>(c.positionY) - a.positionY) -
          (static_cast<double>(c.positionX) - a.positionX) *
              (static_cast<double>(b.positionY) - a.positionY)) /
         2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  // The fill's memory is linear in the edge count (a few hundred bytes an edge), and a thousand
  // edges take about a millisecond (under ten with the sanitizers): generated outlines go up to
  // that size, and half the inputs are raw and small.
  const Rings outline = data.ConsumeBool() ? GenerateRings(data, 1000) : RawOutline(data);

  // The mesh the fill reads: the points as outline vertices (kind -1) and a few indices.
  HostArray<QuadVertex> mesh;
  for (const Point2& p : outline.points) mesh.data().push_back({p.x, p.y, 0, -1, 0, 0, 0});
  HostArray<int32_t> indices({0, 1, 2});
  HostArray<OutlineEdge> edges(outline.edges);

  NoLeakScope noLeaks;
  const int32_t vertexCount = static_cast<int32_t>(mesh.data().size());
  const bool returned = ReturnsOrAbortsCleanly([&] {
    FillResult fill = FillInterior(mesh, indices, edges);
    Require(fill.fillStart == 3, "fillStart is not the old index count");
    Require(fill.indices.size() == 3 + fill.fillCount, "index array length");
    Require(fill.fillCount % 3 == 0, "fill count not a multiple of three");
    const auto out = fill.vertices.span();
    const auto in = fill.indices.span();
    Require(out.size() >= static_cast<size_t>(vertexCount), "fewer vertices than the mesh's");
    Require(vertexCount == 0 ||
                std::memcmp(out.data(), mesh.data().data(), vertexCount * sizeof(QuadVertex)) == 0,
            "the mesh vertices are not copied unchanged");
    Require(in[0] == 0 && in[1] == 1 && in[2] == 2, "the mesh indices are not copied unchanged");
    for (int32_t k = fill.fillStart; k < fill.fillStart + fill.fillCount; ++k) {
      Require(in[k] >= vertexCount && in[k] < static_cast<int32_t>(out.size()),
              "fill index outside the fill vertices");
    }
    for (size_t v = vertexCount; v < out.size(); ++v) {
      Require(out[v].positionZ == 0.0f && out[v].vertexKind == -1.0f, "fill vertex members");
    }
    if (!outline.clean) return;
    // Nothing to prepare: the fill's vertices are the outline's points, and its triangles, all
    // of one winding, cover the even-odd area once.
    Require(out.size() - vertexCount <= outline.points.size(), "more fill vertices than points");
    for (size_t v = vertexCount; v < out.size(); ++v) {
      const Point2 p = outline.points[v - vertexCount];
      Require(out[v].positionX == p.x && out[v].positionY == p.y, "a fill vertex moved");
    }
    double area = 0;
    for (int32_t k = fill.fillStart; k < fill.fillStart + fill.fillCount; k += 3) {
      const double t = SignedTriangleArea(out[in[k]], out[in[k + 1]], out[in[k + 2]]);
      Require(t <= 0, "fill triangles of both windings");
      area -= t;
    }
    Require(std::fabs(area - outline.evenOddArea) <= 1e-4 * outline.evenOddArea,
            "fill area " + std::to_string(area) + " for an even-odd area of " +
                std::to_string(outline.evenOddArea));
  });
  Require(returned || !outline.clean, "the fill of a clean outline failed");
  return 0;
}
