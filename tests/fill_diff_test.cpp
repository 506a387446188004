// The differential fill test: FillInterior of the shipped library, through the host, against the
// oracle (the fill as first built, linked here with the fake host), on generated outlines of
// every kind, broken inputs and the real-world fixtures. Results must be byte-identical and
// failures identical in type and message. OUTLINE2D_FILL_DIFF_FULL=1 runs the full set.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>

#include "fill_oracle/oracle.h"
#include "fill_support/fill_arrays.h"
#include "fill_support/fill_diff_cases.h"
#include "outline2d/fill.h"
#include "units/fake_host.h"

namespace {

using fill_test::DiffCase;
using fill_test::Make;
using fill_test::Mesh;
using outline2d::NativeArray;
using outline2d::OutlineEdge;
using outline2d::QuadVertex;

struct Outcome {
  std::vector<QuadVertex> vertices;
  std::vector<int32_t> indices;
  int32_t fillStart = 0, fillCount = 0;
  std::string failure;  // type name and message
};

template <typename T>
std::vector<T> Contents(const NativeArray& array) {
  const T* p = static_cast<const T*>(array.buffer);
  return p == nullptr ? std::vector<T>{} : std::vector<T>(p, p + array.length);
}

Outcome RunOracle(const Mesh& mesh) {
  fake_host::Reset();
  NativeArray v = Make(mesh.vertices), i = Make(mesh.indices), e = Make(mesh.edges);
  NativeArray rv{}, ri{};
  Outcome out;
  std::jmp_buf jump;
  fake_host::S().jump = &jump;
  if (setjmp(jump) == 0) {
    outline2d::oracle::FillInteriorInFrame(&v, &i, &e, &rv, &ri, &out.fillStart, &out.fillCount);
    out.vertices = Contents<QuadVertex>(rv);
    out.indices = Contents<int32_t>(ri);
  } else {
    out.failure = fake_host::S().failure.typeName + ": " + fake_host::S().failure.message;
  }
  fake_host::S().jump = nullptr;
  fake_host::Reset();  // frees every block, those of a failed call too
  return out;
}

Outcome RunLibrary(const Mesh& mesh) {
  using namespace outline2d::host;
  Outcome out;
  HostArray<QuadVertex> vertices(mesh.vertices);
  HostArray<int32_t> indices(mesh.indices);
  HostArray<OutlineEdge> edges(mesh.edges);
  try {
    FillResult result = FillInterior(vertices, indices, edges);
    out.vertices = result.vertices.vector();
    out.indices = result.indices.vector();
    out.fillStart = result.fillStart;
    out.fillCount = result.fillCount;
  } catch (const AbortError& error) {
    out.failure = error.typeName() + ": " + error.message();
  }
  return out;
}

// Compares the library's outcome with the oracle's; returns the library's outcome.
Outcome ExpectSameOutcome(const DiffCase& c) {
  const Outcome oracle = RunOracle(c.mesh);
  const Outcome library = RunLibrary(c.mesh);
  EXPECT_EQ(library.failure, oracle.failure) << c.name;
  EXPECT_EQ(library.fillStart, oracle.fillStart) << c.name;
  EXPECT_EQ(library.fillCount, oracle.fillCount) << c.name;
  EXPECT_EQ(library.indices, oracle.indices) << c.name;
  EXPECT_EQ(library.vertices.size(), oracle.vertices.size()) << c.name;
  const bool sameVertices =
      library.vertices.size() == oracle.vertices.size() &&
      (library.vertices.empty() || std::memcmp(library.vertices.data(), oracle.vertices.data(),
                                               library.vertices.size() * sizeof(QuadVertex)) == 0);
  EXPECT_TRUE(sameVertices) << c.name;
  return library;
}

// Compares every case, up to the first difference (which is enough to look at); returns how many
// cases were compared and how many of them filled something.
int RunCases(const std::vector<DiffCase>& cases, int* filled = nullptr, int* failed = nullptr) {
  int compared = 0, nonEmpty = 0, failures = 0;
  for (const DiffCase& c : cases) {
    const Outcome library = ExpectSameOutcome(c);
    if (::testing::Test::HasFailure()) break;
    compared += 1;
    nonEmpty += library.fillCount > 0 ? 1 : 0;
    failures += library.failure.empty() ? 0 : 1;
  }
  if (filled != nullptr) *filled = nonEmpty;
  if (failed != nullptr) *failed = failures;
  return compared;
}

TEST(FillDifferential, GeneratedOutlines) {
  const bool full = fill_test::FullDiffRun();
  const auto cases = fill_test::GeneratedDiffCases(full ? 4000 : 330, full ? 3000 : 400, 9);
  int nonEmpty = 0;
  EXPECT_EQ(RunCases(cases, &nonEmpty), static_cast<int>(cases.size()));
  // The comparison means something only if most outlines fill.
  EXPECT_GT(nonEmpty, static_cast<int>(cases.size()) * 3 / 4);
}

TEST(FillDifferential, LargerOutlines) {
  const bool full = fill_test::FullDiffRun();
  std::mt19937 random(31);
  std::vector<DiffCase> cases;
  for (const int n :
       full ? std::vector<int>{700, 1000, 1500, 2000, 3000} : std::vector<int>{600, 1000}) {
    for (int kind = 0; kind < fill_test::kGeneratedKinds; ++kind) {
      const fill_test::Outline o = fill_test::GeneratedOutline(random, kind, n);
      cases.push_back({"kind " + std::to_string(kind) + " n " + std::to_string(n),
                       fill_test::MeshOf(kind % 2 == 0 ? o : fill_test::Moved(o, 5e3, 2e3))});
    }
  }
  EXPECT_EQ(RunCases(cases), static_cast<int>(cases.size()));
}

TEST(FillDifferential, BrokenInputs) {
  const auto cases = fill_test::BrokenDiffCases(3);
  int filled = 0, failed = 0;
  EXPECT_EQ(RunCases(cases, &filled, &failed), static_cast<int>(cases.size()));
  EXPECT_GE(failed, 2);  // the bad edges
  EXPECT_GT(filled, 0);
}

TEST(FillDifferential, RealWorldFixtures) {
  const size_t limit = fill_test::FullDiffRun() ? 100000 : 800;
  std::vector<DiffCase> cases =
      fill_test::FixtureDiffCases(std::filesystem::path(OUTLINE2D_FIXTURES) / "polygons", limit);
  const auto examples =
      fill_test::FixtureDiffCases(std::filesystem::path(OUTLINE2D_EXAMPLES) / "polygons", limit);
  cases.insert(cases.end(), examples.begin(), examples.end());
  if (cases.empty()) GTEST_SKIP() << "no fixtures";
  EXPECT_EQ(RunCases(cases), static_cast<int>(cases.size()));
}

}  // namespace

// A right triangle whose three sides each carry the sides of small rings along them (diagonal,
// horizontal and vertical runs of shared points).
fill_test::Outline TriangleWithRingsOnItsSides(int side) {
  const float s = static_cast<float>(side);
  fill_test::Outline o = {{{0, 0}, {s, 0}, {0, s}}};
  for (int k = 2; k + 2 < side; k += 2) {
    const float f = static_cast<float>(k);
    o.push_back({{f, s - f}, {f, s - f - 1}, {f + 1, s - f - 1}});          // on the diagonal
    if (k % 4 == 2) o.push_back({{f, 0}, {f + 1, 0}, {f + 1, 1}, {f, 1}});  // on the bottom
    if (k % 4 == 0) o.push_back({{0, f}, {1, f}, {1, f + 1}, {0, f + 1}});  // on the left
  }
  return o;
}

// Long edges through many vertices of other rings: the search for points on edges must find
// every one of them however it scans.
TEST(FillDifferential, LongEdgesThroughManyVertices) {
  std::vector<DiffCase> cases;
  for (const int side : {40, 200, 500}) {
    for (const double offset : {0.0, 4.0e4}) {
      cases.push_back({"triangle " + std::to_string(side) + " at " + std::to_string(offset),
                       fill_test::MeshOf(
                           fill_test::Moved(TriangleWithRingsOnItsSides(side), offset, -offset))});
    }
  }
  int filled = 0;
  EXPECT_EQ(RunCases(cases, &filled), static_cast<int>(cases.size()));
  EXPECT_EQ(filled, static_cast<int>(cases.size()));
}

// Crowded points beside far-off ones: the triangle above made small (by powers of two, which keep
// its points on its sides), wide or tall, next to a square far away. Hundreds of points then
// share a cell of the search for points on edges, which looks along the axis they spread most on.
TEST(FillDifferential, CrowdedPointsBesideFarOnes) {
  std::vector<DiffCase> cases;
  for (const int side : {100, 400}) {
    for (const float tall : {1.0f, 4.0f}) {
      fill_test::Outline o = TriangleWithRingsOnItsSides(side);
      for (fill_test::Ring& ring : o) {
        for (fill_test::Point2& p : ring) p = {p.x * 0x1p-10f, p.y * tall * 0x1p-10f};
      }
      o.push_back(fill_test::RectangleRing(100, 100, 101, 101));
      cases.push_back({"small triangle " + std::to_string(side) + " tall " + std::to_string(tall),
                       fill_test::MeshOf(o)});
    }
  }
  int filled = 0;
  EXPECT_EQ(RunCases(cases, &filled), static_cast<int>(cases.size()));
  EXPECT_EQ(filled, static_cast<int>(cases.size()));
}
