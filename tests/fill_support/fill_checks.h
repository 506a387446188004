// Runs FillInterior through the host on an outline and checks the properties every successful
// fill must have.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fill_support/fill_geometry.h"
#include "outline2d/fill.h"

namespace fill_test {

// Judges a fill by comparing it with the mesh that went in and with the outline's even-odd
// geometry. RunFill keeps the input mesh beside the output, which lets ExpectSoundFill check the
// copied part against its source before it measures the triangles through FillArea.
// ExpectSameBytes takes two outcomes, so a caller repeats the run itself. A failed ASSERT leaves
// only the helper it stands in, and the caller goes on to its next check.
struct FillOutcome {
  Mesh mesh;
  std::vector<QuadVertex> vertices;
  std::vector<int32_t> indices;
  // Both count entries of indices, not triangles: two triangles behind a mesh of 6 indices give
  // start 6 and count 6.
  int32_t fillStart = 0;
  int32_t fillCount = 0;
};

inline FillOutcome RunFill(const Mesh& mesh) {
  using namespace outline2d::host;
  HostArray<QuadVertex> vertices(mesh.vertices);
  HostArray<int32_t> indices(mesh.indices);
  HostArray<OutlineEdge> edges(mesh.edges);
  FillResult result = FillInterior(vertices, indices, edges);
  return {mesh, result.vertices.vector(), result.indices.vector(), result.fillStart,
          result.fillCount};
}

inline FillOutcome RunFill(const Outline& outline) {
  return RunFill(MeshOf(outline));
}

// Adds absolute areas, so overlapping triangles of opposite winding cannot cancel out. The
// counters are added to, not reset, so the caller zeroes them first; a triangle of zero area
// counts in neither.
inline double FillArea(const FillOutcome& fill, int* positive = nullptr, int* negative = nullptr) {
  double area = 0;
  for (int32_t k = fill.fillStart; k + 2 < fill.fillStart + fill.fillCount; k += 3) {
    const QuadVertex& a = fill.vertices[fill.indices[k]];
    const QuadVertex& b = fill.vertices[fill.indices[k + 1]];
    const QuadVertex& c = fill.vertices[fill.indices[k + 2]];
    const double t = TriangleArea({a.positionX, a.positionY}, {b.positionX, b.positionY},
                                  {c.positionX, c.positionY});
    area += std::fabs(t);
    if (positive != nullptr && t > 0) *positive += 1;
    if (negative != nullptr && t < 0) *negative += 1;
  }
  return area;
}

// The mesh is copied unchanged, the fill is indexed past it with vertices of kind -1, covers the
// even-odd area of the outline exactly once and lies inside it.
inline void ExpectSoundFill(const Outline& outline, const FillOutcome& fill,
                            const std::string& name) {
  const Mesh& mesh = fill.mesh;
  const int32_t v = static_cast<int32_t>(mesh.vertices.size());
  const int32_t i = static_cast<int32_t>(mesh.indices.size());
  const double expected = EvenOddArea(outline);
  if (expected == 0.0) {  // nothing inside: an empty fill, or one of zero area
    EXPECT_EQ(FillArea(fill), 0.0) << name;
    return;
  }
  // These stop the check on failure because the later loops read indices up to i + fillCount,
  // three at a time.
  ASSERT_GT(fill.fillCount, 0) << name << ": empty fill";
  ASSERT_EQ(fill.fillStart, i) << name;
  ASSERT_EQ(fill.fillCount % 3, 0) << name;
  ASSERT_EQ(fill.indices.size(), static_cast<size_t>(i + fill.fillCount)) << name;
  ASSERT_GE(fill.vertices.size(), static_cast<size_t>(v)) << name;
  EXPECT_EQ(std::memcmp(fill.vertices.data(), mesh.vertices.data(), v * sizeof(QuadVertex)), 0)
      << name;
  EXPECT_TRUE(std::equal(mesh.indices.begin(), mesh.indices.end(), fill.indices.begin())) << name;
  // Must precede FillArea below, which uses the indices as subscripts unchecked.
  for (int32_t k = i; k < i + fill.fillCount; ++k) {
    ASSERT_GE(fill.indices[k], v) << name;
    ASSERT_LT(fill.indices[k], static_cast<int32_t>(fill.vertices.size())) << name;
  }
  for (size_t k = v; k < fill.vertices.size(); ++k) {
    const QuadVertex& q = fill.vertices[k];
    EXPECT_TRUE(q.positionZ == 0.0f && q.vertexKind == -1.0f && q.spare == 0.0f &&
                q.attributeX == 0.0f && q.attributeY == 0.0f)
        << name << " fill vertex " << k;
  }
  int positive = 0, negative = 0;
  // The tolerance is relative: an expected area of 2 allows 0.0002 either way.
  EXPECT_NEAR(FillArea(fill, &positive, &negative), expected, 1e-4 * expected) << name;
  EXPECT_EQ(positive, 0) << name << ": triangles of both windings";
  const std::vector<Segment> segments = SegmentsOf(outline);
  int outside = 0;
  // Area alone would accept a misplaced triangle, so each centroid is tested too.
  for (int32_t k = i; k < i + fill.fillCount; k += 3) {
    double cx = 0, cy = 0;
    for (int32_t j = 0; j < 3; ++j) {
      cx += fill.vertices[fill.indices[k + j]].positionX / 3.0;
      cy += fill.vertices[fill.indices[k + j]].positionY / 3.0;
    }
    if (!InsideEvenOdd(segments, cx, cy)) outside += 1;
  }
  EXPECT_EQ(outside, 0) << name << ": triangles outside the outline";
}

inline void ExpectSameBytes(const FillOutcome& x, const FillOutcome& y, const std::string& name) {
  // The memcmp below reads x's length from both arrays, so the sizes must agree first.
  ASSERT_EQ(x.vertices.size(), y.vertices.size()) << name;
  EXPECT_EQ(
      std::memcmp(x.vertices.data(), y.vertices.data(), x.vertices.size() * sizeof(QuadVertex)), 0)
      << name;
  EXPECT_EQ(x.indices, y.indices) << name;
  EXPECT_EQ(x.fillCount, y.fillCount) << name;
}

}  // namespace fill_test
