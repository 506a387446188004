// The edge-quad mesh through the real library: PairEdgeEndpoints, BuildQuadVertices and
// BuildQuadIndices, their eight-per-step forms against a one-at-a-time model (also with
// overlapping caller blocks), the host API's validation, and a round trip from line lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "outline_support.h"

using namespace outline2d::host;
using namespace outline_support;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// Runs the mesh builders on small hand-checked inputs and on generated byte arenas, and compares
// every result bit for bit. The hand-written cases go through host arrays and the checked calls.
// The arena cases pass raw records straight to the exported functions, so the test can place
// blocks on top of each other. There, one random arena is copied, the library works on one copy
// and a plain model on the other, and both must end up identical. The last tests cover refused
// input and then chain line lists, edges, endpoints, vertices and indices into one mesh, checking
// that host blocks are released.
Vertex3 At(float x, float y, float z = 0.0f) {
  return {x, y, z};
}

std::vector<Vertex3> NumberedVertices(int32_t count, float z = 0.0f) {
  std::vector<Vertex3> vertices;
  for (int32_t i = 0; i < count; ++i) vertices.push_back(At(10.0f + i, -0.5f * i, z));
  return vertices;
}

// Float fields compared by their bits, so NaN payloads and -0.0 count.
std::array<uint32_t, 2> BitsOf(Point2 p) {
  return {Bits(p.x), Bits(p.y)};
}
std::array<uint32_t, 7> BitsOf(const QuadVertex& q) {
  return {Bits(q.positionX), Bits(q.positionY),  Bits(q.positionZ), Bits(q.vertexKind),
          Bits(q.spare),     Bits(q.attributeX), Bits(q.attributeY)};
}
// Builds the record a test demands. The third and fifth fields are fixed at 0, so position.z is
// deliberately dropped and any depth that leaks into the output shows up as a mismatch.
std::array<uint32_t, 7> Expected(Vertex3 position, float kind, Point2 attribute) {
  return BitsOf(QuadVertex{position.x, position.y, 0.0f, kind, 0.0f, attribute.x, attribute.y});
}

Point2 Xy(const Vertex3& v) {
  return {v.x, v.y};
}

// ---- PairEdgeEndpoints -----------------------------------------------------------------------

const Point2 kUntouched = {Marker(0x1234), Marker(0x4321)};

TEST(PairEdgeEndpoints, NoEdgesWritesNothing) {
  HostArray<Vertex3> vertices(NumberedVertices(3));
  HostArray<OutlineEdge> edges;
  // The marker fill makes any write visible, since a compare against zeros could miss a written
  // zero.
  HostArray<Point2> endpoints(std::vector<Point2>(3, kUntouched));
  PairEdgeEndpoints(vertices, edges, endpoints);
  for (const Point2& p : endpoints.data()) EXPECT_EQ(BitsOf(p), BitsOf(kUntouched));
}

TEST(PairEdgeEndpoints, ClosedTriangle) {
  const std::vector<Vertex3> v = {At(1, 2), At(3, 4), At(5, 6)};
  HostArray<Vertex3> vertices(v);
  HostArray<OutlineEdge> edges({{0, 1}, {1, 2}, {2, 0}});
  HostArray<Point2> endpoints(std::vector<Point2>(15, kUntouched));
  PairEdgeEndpoints(vertices, edges, endpoints);
  // Vertex numbers whose position each element must hold. The first V = 3 are the ends of the
  // edges that start at vertices 0, 1 and 2. Then come four per edge, each the end opposite its
  // corner: edge 0 (0 -> 1) gives 1, 0, 1, 1.
  const int order[15] = {1, 2, 0, 1, 0, 1, 1, 2, 1, 2, 2, 0, 2, 0, 0};
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(BitsOf(endpoints.data()[i]), BitsOf(Xy(v[order[i]]))) << i;
  }
}

TEST(PairEdgeEndpoints, OpenPolylineAndSharedStarts) {
  const std::vector<Vertex3> v = {At(1, 2), At(3, 4), At(5, 6)};
  HostArray<Vertex3> vertices(v);
  {
    HostArray<OutlineEdge> edges({{0, 1}, {1, 2}});
    // The size is V + 4E = 3 + 4 * 2 = 11.
    HostArray<Point2> endpoints(std::vector<Point2>(11, kUntouched));
    PairEdgeEndpoints(vertices, edges, endpoints);
    EXPECT_EQ(BitsOf(endpoints.data()[0]), BitsOf(Xy(v[1])));
    EXPECT_EQ(BitsOf(endpoints.data()[1]), BitsOf(Xy(v[2])));
    EXPECT_EQ(BitsOf(endpoints.data()[2]), BitsOf(kUntouched)) << "the last vertex starts no edge";
  }
  {
    HostArray<OutlineEdge> edges({{0, 1}, {0, 2}});
    HostArray<Point2> endpoints(std::vector<Point2>(11, kUntouched));
    PairEdgeEndpoints(vertices, edges, endpoints);
    EXPECT_EQ(BitsOf(endpoints.data()[0]), BitsOf(Xy(v[2]))) << "the later edge wins";
    EXPECT_EQ(BitsOf(endpoints.data()[1]), BitsOf(kUntouched));
  }
}

// ---- BuildQuadVertices -----------------------------------------------------------------------

std::vector<Point2> NumberedAttributes(size_t count) {
  std::vector<Point2> attributes;
  for (size_t i = 0; i < count; ++i) attributes.push_back({100.0f + i, 200.0f + i});
  return attributes;
}

// Seven different markers, so a field that is written or swapped with its neighbour cannot compare
// equal by chance.
const QuadVertex kUntouchedQuad = {Marker(1), Marker(2), Marker(3), Marker(4),
                                   Marker(5), Marker(6), Marker(7)};

TEST(BuildQuadVertices, Cases) {
  {
    // Nothing at all.
    HostArray<Vertex3> vertices;
    HostArray<OutlineEdge> edges;
    HostArray<Point2> attributes;
    HostArray<QuadVertex> out(std::vector<QuadVertex>(2, kUntouchedQuad));
    BuildQuadVertices(vertices, edges, attributes, out);
    for (const QuadVertex& q : out.data()) EXPECT_EQ(BitsOf(q), BitsOf(kUntouchedQuad));
  }
  {
    // Outline vertices only; z never reaches the output; elements past V + 4E stay.
    const std::vector<Vertex3> v = NumberedVertices(3, 99.0f);
    HostArray<Vertex3> vertices(v);
    HostArray<OutlineEdge> edges;
    HostArray<Point2> attributes(NumberedAttributes(3));
    HostArray<QuadVertex> out(std::vector<QuadVertex>(4, kUntouchedQuad));
    BuildQuadVertices(vertices, edges, attributes, out);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(BitsOf(out.data()[i]), Expected(v[i], -1.0f, attributes.data()[i])) << i;
    }
    EXPECT_EQ(BitsOf(out.data()[3]), BitsOf(kUntouchedQuad));
  }
  {
    // An edge from a vertex to itself, and two edges sharing vertex 1.
    const std::vector<Vertex3> v = {At(1, 2, 7), At(3, 4, 7), At(5, 6, 7)};
    HostArray<Vertex3> vertices(v);
    HostArray<OutlineEdge> edges({{1, 1}, {0, 1}, {1, 2}});
    // V + 4E = 3 + 4 * 3 = 15 attributes, all different, so a record that takes its attribute from
    // the wrong index fails.
    HostArray<Point2> attributes(NumberedAttributes(15));
    HostArray<QuadVertex> out(std::vector<QuadVertex>(15, kUntouchedQuad));
    BuildQuadVertices(vertices, edges, attributes, out);
    const auto& q = out.data();
    const auto& a = attributes.data();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(BitsOf(q[i]), Expected(v[i], -1.0f, a[i]));
    // Vertex under each corner, one row per edge: start, end, start, start. The self edge 1 -> 1
    // therefore puts all four corners on vertex 1.
    const int corners[3][4] = {{1, 1, 1, 1}, {0, 1, 0, 0}, {1, 2, 1, 1}};
    const float kinds[4] = {0.0f, 0.0f, 1.0f, 3.0f};
    for (int k = 0; k < 3; ++k) {
      for (int c = 0; c < 4; ++c) {
        // Corner records follow the V outline records, four per edge. Edge 2, corner 1 is record 3
        // + 8 + 1 = 12 and sits on vertex 2.
        const int m = 3 + 4 * k + c;
        EXPECT_EQ(BitsOf(q[m]), Expected(v[corners[k][c]], kinds[c], a[m])) << k << " " << c;
      }
    }
  }
}

TEST(BuildQuadVertices, KeepsEveryBitOfTheFloats) {
  std::vector<Vertex3> v;
  // The markers and -0.0 would expose arithmetic or a float conversion on the way. The z marker
  // must not appear in the output at all.
  for (uint32_t i = 0; i < 20; ++i) v.push_back({Marker(i), -0.0f, Marker(99)});
  std::vector<Point2> a;
  for (uint32_t i = 0; i < 20 + 4; ++i) a.push_back({Marker(1000 + i), Marker(2000 + i)});
  HostArray<Vertex3> vertices(v);
  HostArray<OutlineEdge> edges({{3, 17}});
  HostArray<Point2> attributes(a);
  HostArray<QuadVertex> out(std::vector<QuadVertex>(24));
  BuildQuadVertices(vertices, edges, attributes, out);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(BitsOf(out.data()[i]), Expected(v[i], -1.0f, a[i])) << i;
  // Record 21 is corner 1 of the only edge (20 + 0 + 1), so it must carry the position of the
  // edge's end, vertex 17.
  EXPECT_EQ(BitsOf(out.data()[21]), Expected(v[17], 0.0f, a[21]));
}

// ---- one-at-a-time models over a shared arena ------------------------------------------------
//
// The models read and write through byte copies in the order the routines promise: an outline
// vertex's inputs just before its record; an edge, then each corner's inputs just before the
// corner's record. Run on the same bytes as the library, they must leave the same bytes,
// whether the caller's blocks overlap or not.

struct Arena {
  std::vector<uint8_t> bytes;
  // Fills the block with floats from -1250 to 1250 in steps of 1/8, which a float holds exactly.
  // Every whole word is thus a finite number, whichever block later reads it. The same seed and
  // size give the same bytes.
  explicit Arena(size_t size, uint32_t seed) : bytes(size) {
    std::mt19937 random(seed);
    for (size_t i = 0; i + 4 <= size; i += 4) {
      const float value = float(int32_t(random() % 20001) - 10000) / 8.0f;
      std::memcpy(&bytes[i], &value, 4);
    }
  }
  uint8_t* at(size_t offset) { return bytes.data() + offset; }
};

// Copies the bytes out instead of casting the pointer, so the model may read one type where
// another was written, as happens when blocks overlap.
template <typename T>
T Read(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}
template <typename T>
void Write(uint8_t* at, const T& value) {
  std::memcpy(at, &value, sizeof(T));
}

// Strides are 12 bytes per vertex, 8 per edge or attribute and 28 per record. Because each record
// is written before the next inputs are read, an earlier record can change a later input, and the
// result then depends on this exact order.
void ModelQuadVertices(uint8_t* vertices, int32_t v, const uint8_t* edges, int32_t e,
                       uint8_t* attributes, uint8_t* out) {
  for (int32_t i = 0; i < v; ++i) {
    const Point2 p = Read<Point2>(vertices + 12 * i);
    const Point2 a = Read<Point2>(attributes + 8 * i);
    Write(out + 28 * i, QuadVertex{p.x, p.y, 0.0f, -1.0f, 0.0f, a.x, a.y});
  }
  const float kinds[4] = {0.0f, 0.0f, 1.0f, 3.0f};
  for (int32_t k = 0; k < e; ++k) {
    // The edge is read once for its four corners, while the position and attribute are read again
    // for each corner. Moving those reads out of the inner loop would change the result for
    // overlapping blocks.
    const OutlineEdge edge = Read<OutlineEdge>(edges + 8 * k);
    for (int32_t c = 0; c < 4; ++c) {
      const int32_t m = v + 4 * k + c;
      const Point2 p = Read<Point2>(vertices + 12 * (c == 1 ? edge.end : edge.start));
      const Point2 a = Read<Point2>(attributes + 8 * m);
      Write(out + 28 * m, QuadVertex{p.x, p.y, 0.0f, kinds[c], 0.0f, a.x, a.y});
    }
  }
}

// Places the four blocks in one arena. The output may overlap vertices or attributes, but it must
// stay clear of the edges: overwritten edge endpoints would be used as vertex numbers and lead to
// reads outside the arena.
struct VertexLayout {
  int32_t v, e;
  size_t vertices, edges, attributes, out;  // byte offsets into the arena
};

void CheckQuadVerticesAgainstModel(const VertexLayout& l, uint32_t seed) {
  const size_t mesh = size_t(l.v) + 4 * size_t(l.e);
  // The size reaches the end of the furthest block plus 64 spare bytes. The whole arena is
  // compared afterwards, so a write a little past the output is caught too.
  const size_t size = std::max({l.vertices + 12 * size_t(l.v), l.edges + 8 * size_t(l.e),
                                l.attributes + 8 * mesh, l.out + 28 * mesh}) +
                      64;
  Arena library(size, seed);
  std::mt19937 random(seed);
  for (int32_t k = 0; k < l.e; ++k) {
    // Endpoints are reduced modulo V, which must be at least 1, so each edge names an existing
    // vertex. This export call bypasses the host's edge check.
    Write(library.at(l.edges + 8 * k),
          OutlineEdge{int32_t(random() % l.v), int32_t(random() % l.v)});
  }
  // The copy is taken after the edges are in place and before either side runs, so both start from
  // identical bytes.
  Arena model = library;
  ModelQuadVertices(model.at(l.vertices), l.v, model.at(l.edges), l.e, model.at(l.attributes),
                    model.at(l.out));
  Record vertices(library.at(l.vertices), l.v), edges(library.at(l.edges), l.e),
      attributes(library.at(l.attributes), int32_t(mesh)), out(library.at(l.out), int32_t(mesh));
  Host::Instance().exports().buildQuadVertices(vertices.get(), edges.get(), attributes.get(),
                                               out.get());
  EXPECT_TRUE(library.bytes == model.bytes) << "V " << l.v << " E " << l.e << " out at " << l.out;
}

TEST(BuildQuadVertices, EightPerStepMatchesOneAtATime) {
  // The sizes lie on and around multiples of eight, so whole steps, leftovers and inputs shorter
  // than one step all occur.
  for (int32_t v : {1, 2, 7, 8, 9, 10, 15, 16, 17, 23, 24, 25, 33, 64, 100, 1001}) {
    for (int32_t e : {0, 1, 5}) {
      const size_t vertexBytes = 12 * size_t(v), mesh = size_t(v) + 4 * size_t(e);
      // Separate blocks, in either order, some of them touching but not overlapping.
      CheckQuadVerticesAgainstModel(
          {v, e, 0, vertexBytes, vertexBytes + 8 * e + 4, vertexBytes + 8 * e + 4 + 8 * mesh},
          v * 31 + e);
      // The reverse order: output, attributes, edges, vertices, each starting exactly where the
      // previous one ends. A write or a wrongly placed overlap test at a boundary would show here.
      CheckQuadVerticesAgainstModel(
          {v, e, 28 * mesh + 8 * mesh + 8 * e, 28 * mesh + 8 * mesh, 28 * mesh, 0}, v * 37 + e);
    }
  }
}

TEST(BuildQuadVertices, OverlappingBlocksGoOneAtATime) {
  for (int32_t v : {9, 16, 17, 40, 333}) {
    for (int32_t e : {0, 3}) {
      const size_t mesh = size_t(v) + 4 * size_t(e);
      // The edges lie at the front with at least 64 bytes behind them, and each output below
      // starts after that, so no record can alter an edge.
      const size_t edges = 0, base = 8 * e + 64;
      // The output starts inside the vertex block, just before it, or on it exactly.
      for (size_t shift : {size_t{0}, size_t{12}, size_t{36}, size_t{96}}) {
        // The shifts are 0, 1, 3 and 8 vertices of 12 bytes. Records are wider than vertices, so
        // the output soon runs over vertices still to be read. The attributes start behind the
        // output's end, which leaves the vertex overlap as the only one.
        CheckQuadVerticesAgainstModel(
            {v, e, base + 512, edges, base + 512 + 12 * v + 64 + 28 * mesh, base + 512 + shift},
            v + 7 * e + shift);
      }
      // The output starts three records (84 bytes) before the vertices. Record 5 covers bytes 56
      // to 84 of the vertex block and so overwrites vertex 6, at 72, before it is read. Reading
      // eight vertices ahead would give a different result.
      CheckQuadVerticesAgainstModel(
          {v, e, base + 256, edges, base + 256 + 12 * v + 28 * mesh, base + 256 - 28 * 3}, v + 3);
      // The output runs into the attribute block.
      CheckQuadVerticesAgainstModel({v, e, base, edges, base + 12 * v + 28 * 5, base + 12 * v},
                                    v + 11);
      // The output starts at attribute 4, so record 0 already replaces attributes 4, 5, 6 and half
      // of 7 before they are read.
      CheckQuadVerticesAgainstModel(
          {v, e, base, edges, base + 12 * v + 8, base + 12 * v + 8 + 8 * 4}, v + 13);
    }
  }
}

// ---- BuildQuadIndices ------------------------------------------------------------------------

std::vector<int32_t> Indices(int32_t v, const std::vector<OutlineEdge>& list,
                             const std::vector<int32_t>& shapeStarts, size_t room) {
  HostArray<Vertex3> vertices(NumberedVertices(v));
  HostArray<OutlineEdge> edges(list);
  HostArray<int32_t> starts(shapeStarts);
  // Every index the routine produces is non-negative, so -7 marks an element that was not written.
  HostArray<int32_t> out(std::vector<int32_t>(room, -7));
  BuildQuadIndices(vertices, edges, starts, out);
  return out.data();
}

TEST(BuildQuadIndices, Cases) {
  const std::vector<OutlineEdge> two = {{0, 1}, {1, 2}};
  // With V = 3, edge 0 has corners 3 to 6 and edge 1 has 7 to 10. The first twelve indices are the
  // two six-index groups (0, 3, 4, 4, 1, 0 for edge 0), and the last six are the groups 0, 5, 6
  // and 1, 9, 10.
  const std::vector<int32_t> block = {0, 3, 4, 4, 1, 0, 1, 7, 8, 8, 2, 1, 0, 5, 6, 1, 9, 10};
  EXPECT_THAT(Indices(3, two, {0}, 18), ElementsAreArray(block));
  // No shapes, or a leading -1: nothing written.
  EXPECT_THAT(Indices(3, two, {}, 2), ElementsAre(-7, -7));
  EXPECT_THAT(Indices(3, two, {-1, 0}, 2), ElementsAre(-7, -7));
  // The -1 ends the list; the shape before it runs to the end, and the 5 is never read.
  EXPECT_THAT(Indices(3, two, {0, -1, 5}, 18), ElementsAreArray(block));
  // A shape whose next start is not greater produces nothing, and the next shape follows.
  EXPECT_THAT(Indices(3, two, {1, 1, 0}, 18), ElementsAreArray(block));
  // Shape 0 would run from 2 to 0 and is empty. Shape 1 is the last, so it covers edges 0 and 1.
  EXPECT_THAT(Indices(3, two, {2, 0}, 18), ElementsAreArray(block));
  // Two shapes: each block holds its six-index groups, then its three-index groups.
  EXPECT_THAT(Indices(3, {{0, 1}, {1, 0}, {2, 2}}, {0, 2}, 27),
              ElementsAre(0, 3, 4, 4, 1, 0, 1, 7, 8, 8, 0, 1, 0, 5, 6, 1, 9, 10,  //
                          2, 11, 12, 12, 2, 2, 2, 13, 14));
}

TEST(BuildQuadIndices, SixteenBitReductions) {
  // The first pass reduces after adding, the second before adding 2 or 3.
  EXPECT_THAT(Indices(65535, {{0, 1}}, {0}, 9), ElementsAre(0, 65535, 0, 0, 1, 0, 0, 65537, 65538));
  // With V = 65534 the first two corners still fit in 16 bits. The last two become 65534 + 2 and
  // 65534 + 3, which are left above 65535.
  EXPECT_THAT(Indices(65534, {{0, 1}}, {0}, 9),
              ElementsAre(0, 65534, 65535, 65535, 1, 0, 0, 65536, 65537));
  // The wrap falls between two edges. Edge 0 has base 65532, and edge 1 has base 65536, which
  // reduces to 0, giving corners 0 and 1 and later 2 and 3.
  EXPECT_THAT(Indices(65532, {{65531, 3}, {70000 - 65536, 0}}, {0}, 18),
              ElementsAre(65531, 65532, 65533, 65533, 3, 65531,  //
                          70000 - 65536, 0, 1, 1, 0, 70000 - 65536, 65531, 65534, 65535,
                          70000 - 65536, 2, 3));
}

// Writes each shape in two passes over its edges. The second pass reads every edge again, so when
// the output overlaps the edges it sees what the first pass left there. j runs on across shapes,
// so empty ones leave no gap.
void ModelQuadIndices(int32_t v, const uint8_t* edges, int32_t e, const uint8_t* starts, int32_t n,
                      uint8_t* out) {
  auto lo16 = [](int64_t x) { return int32_t(uint32_t(x) & 0xFFFF); };
  int32_t j = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t first = Read<int32_t>(starts + 4 * i);
    if (first < 0) return;
    // A shape ends where the next one starts. The last shape, or one followed by a negative entry,
    // runs to the edge count.
    int32_t end = e;
    if (i + 1 < n && Read<int32_t>(starts + 4 * (i + 1)) >= 0)
      end = Read<int32_t>(starts + 4 * (i + 1));
    if (first >= end) continue;
    for (int32_t k = first; k < end; ++k) {
      const OutlineEdge edge = Read<OutlineEdge>(edges + 8 * k);
      // Computed in 64 bits, so V + 4k cannot overflow before it is reduced.
      const int64_t b = int64_t(v) + 4 * k;
      const int32_t six[6] = {lo16(edge.start), lo16(b),        lo16(b + 1),
                              lo16(b + 1),      lo16(edge.end), lo16(edge.start)};
      for (int32_t x = 0; x < 6; ++x) Write(out + 4 * (j + x), six[x]);
      j += 6;
    }
    for (int32_t k = first; k < end; ++k) {
      const OutlineEdge edge = Read<OutlineEdge>(edges + 8 * k);
      const int64_t b = int64_t(v) + 4 * k;
      // The 2 and 3 are added after the reduction, so a base of 65535 gives 65537 and 65538 here,
      // not 1 and 2.
      const int32_t three[3] = {lo16(edge.start), lo16(b) + 2, lo16(b) + 3};
      for (int32_t x = 0; x < 3; ++x) Write(out + 4 * (j + x), three[x]);
      j += 3;
    }
  }
}

// The shape starts have no offset, as they always lie at byte 0. Edges and output must therefore
// begin beyond them. Unlike in the vertex tests, the output may cover the edges, because endpoints
// are only copied here and not used as addresses.
struct IndexLayout {
  int32_t v;
  std::vector<int32_t> starts;
  int32_t e;
  size_t edges, out;  // byte offsets into the arena
};

void CheckQuadIndicesAgainstModel(const IndexLayout& l, uint32_t seed) {
  const size_t startsAt = 0, room = 9 * size_t(QuadIndexCount(l.starts, l.e));
  const size_t size =
      std::max({l.edges + 8 * size_t(l.e), l.out + 4 * room, 4 * l.starts.size()}) + 64;
  Arena library(size, seed);
  std::mt19937 random(seed);
  for (int32_t k = 0; k < l.e; ++k) {
    // Endpoints go up to 69999, past 16 bits, so the reduction of the start and end numbers is
    // tested as well as that of the corners.
    Write(library.at(l.edges + 8 * k),
          OutlineEdge{int32_t(random() % 70000), int32_t(random() % 70000)});
  }
  for (size_t i = 0; i < l.starts.size(); ++i) Write(library.at(startsAt + 4 * i), l.starts[i]);
  Arena model = library;
  ModelQuadIndices(l.v, model.at(l.edges), l.e, model.at(startsAt), int32_t(l.starts.size()),
                   model.at(l.out));
  // One element stands behind a record that claims l.v of them. The test relies on index building
  // needing only the vertex count, not the positions.
  std::vector<Vertex3> vertexBlock(1);
  Record vertices(vertexBlock.data(), l.v), edges(library.at(l.edges), l.e),
      starts(library.at(startsAt), int32_t(l.starts.size())), out(library.at(l.out), int32_t(room));
  Host::Instance().exports().buildQuadIndices(vertices.get(), edges.get(), starts.get(), nullptr,
                                              out.get());
  EXPECT_TRUE(library.bytes == model.bytes) << "E " << l.e << " out at " << l.out;
}

TEST(BuildQuadIndices, EightPerStepMatchesOneAtATime) {
  for (int32_t count : {1, 8, 40, 41, 47, 48, 49, 56, 57, 100, 1000}) {
    const int32_t e = count + 3;
    // The edges begin at 64, clear of the shape starts, and the output begins directly behind the
    // e edges without touching them.
    const size_t edges = 64, out = edges + 8 * size_t(e);
    // One shape, shapes after a leading one, and a V whose corner numbers wrap inside a step.
    for (int32_t v : {3, 65535 - 4 * 20, 65536 - 4 * 45 + 2}) {
      // For V = 65535 - 80, edge 20 has base 65535, so its second corner wraps to 0 within one
      // edge. For V = 65536 - 180 + 2, the wrap comes between edge 44 (65534) and edge 45 (65538,
      // reduced to 2).
      CheckQuadIndicesAgainstModel({v, {0}, count, edges, out}, count + v);
      // Edges 0 to 2 form the first shape and the other `count` edges the second, so the long run
      // starts at edge 3. The -1 stops the list before the 9.
      CheckQuadIndicesAgainstModel({v, {0, 3, -1, 9}, e, edges, out}, count * 3 + v);
      // Covers a one-edge shape, an empty one (2 to 2) and two more that share the remaining
      // edges. Edge 0 belongs to no shape.
      CheckQuadIndicesAgainstModel({v, {1, 2, 2, 3 + count / 2}, e, edges, out}, count * 5 + v);
    }
  }
}

TEST(BuildQuadIndices, OverlappingOutputGoesOneAtATime) {
  for (int32_t count : {40, 41, 49, 64, 200}) {
    const int32_t e = count;
    // The output starts on the edges, inside them, or runs into them from before.
    for (size_t edges : {size_t{256}, size_t{1024}}) {
      for (int64_t shift : {int64_t{0}, int64_t{4}, int64_t{8 * 5}, -4 * 9 * int64_t{count} + 8 * 3,
                            int64_t{-64}}) {
        // An output starting below byte 64 could overwrite the shape starts, and a negative offset
        // would wrap when converted to size_t, so such combinations are skipped.
        if (int64_t(edges) + shift < 64) continue;
        CheckQuadIndicesAgainstModel({17, {0}, e, edges, size_t(int64_t(edges) + shift)},
                                     count + uint32_t(shift));
      }
    }
    // Only the second pass's block reaches the edges.
    const size_t edges = 64 + 4 * 6 * size_t(count) + 8 * 4;
    // The first pass ends 32 bytes before the edges, and the second starts there with 12 bytes per
    // edge. Its group 8 covers bytes 96 to 108 and so overwrites the start of edge 9, at 104,
    // before it is read. An overlap test that looked only at the first pass would miss this.
    CheckQuadIndicesAgainstModel({17, {0}, e, edges, 64}, count + 1);
  }
}

// ---- the host API refuses what the unchecked routines trust ----------------------------------

template <typename F>
std::string Refusal(F call) {
  // Only InvalidInput is turned into text. Any other exception leaves the helper and fails the
  // test.
  try {
    call();
  } catch (const InvalidInput& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(MeshValidation, RefusesBadEdgesAndShortOutputs) {
  HostArray<Vertex3> vertices(NumberedVertices(3));
  HostArray<OutlineEdge> good({{0, 1}, {1, 2}});
  // The first edge is valid, so the message must name edge 1. Vertex 3 is the first number outside
  // three vertices.
  HostArray<OutlineEdge> pastEnd({{0, 1}, {1, 3}});
  HostArray<OutlineEdge> negative({{-1, 0}});
  HostArray<Point2> points(std::vector<Point2>(11, kUntouched));
  // One element short of V + 4E = 3 + 8 = 11, the smallest shortage that must be refused.
  HostArray<Point2> shortPoints(std::vector<Point2>(10, kUntouched));
  HostArray<QuadVertex> quads(std::vector<QuadVertex>(11, kUntouchedQuad));
  HostArray<QuadVertex> shortQuads(std::vector<QuadVertex>(10, kUntouchedQuad));

  EXPECT_EQ(Refusal([&] { PairEdgeEndpoints(vertices, pastEnd, points); }),
            "PairEdgeEndpoints: edge 1 (1 -> 3) references a vertex outside the 3 vertices");
  EXPECT_THAT(Refusal([&] { PairEdgeEndpoints(vertices, negative, points); }),
              HasSubstr("edge 0 (-1 -> 0)"));
  EXPECT_EQ(Refusal([&] { PairEdgeEndpoints(vertices, good, shortPoints); }),
            "PairEdgeEndpoints: endpoints holds 10 elements; it needs 11 (V + 4E)");
  EXPECT_EQ(Refusal([&] { BuildQuadVertices(vertices, pastEnd, points, quads); }),
            "BuildQuadVertices: edge 1 (1 -> 3) references a vertex outside the 3 vertices");
  EXPECT_EQ(Refusal([&] { BuildQuadVertices(vertices, good, shortPoints, quads); }),
            "BuildQuadVertices: attributes holds 10 elements; it needs 11 (V + 4E)");
  EXPECT_EQ(Refusal([&] { BuildQuadVertices(vertices, good, points, shortQuads); }),
            "BuildQuadVertices: quadVertices holds 10 elements; it needs 11 (V + 4E)");
  // Nothing was written by a refused call.
  for (const Point2& p : points.data()) EXPECT_EQ(BitsOf(p), BitsOf(kUntouched));
  for (const QuadVertex& q : quads.data()) EXPECT_EQ(BitsOf(q), BitsOf(kUntouchedQuad));
  // The same arrays are accepted once edges and sizes are right. These calls overwrite the
  // markers, so they must come after the checks above.
  EXPECT_EQ(Refusal([&] { PairEdgeEndpoints(vertices, good, points); }), "(accepted)");
  EXPECT_EQ(Refusal([&] { BuildQuadVertices(vertices, good, points, quads); }), "(accepted)");
}

TEST(MeshValidation, RefusesBadShapeStartsAndShortIndexLists) {
  HostArray<Vertex3> vertices(NumberedVertices(3));
  HostArray<OutlineEdge> edges({{0, 1}, {1, 2}, {2, 0}});
  HostArray<OutlineEdge> badEdges({{0, 1}, {1, 9}, {2, 0}});
  // Creates fresh arrays for each call, so every refusal is checked against an output that still
  // holds only -7.
  auto indices = [&](std::vector<int32_t> starts, size_t room, HostArray<OutlineEdge>& list) {
    HostArray<int32_t> shapeStarts(starts);
    HostArray<int32_t> out(std::vector<int32_t>(room, -7));
    const std::string refusal =
        Refusal([&] { BuildQuadIndices(vertices, list, shapeStarts, out); });
    if (refusal != "(accepted)") {
      for (int32_t value : out.data()) EXPECT_EQ(value, -7) << "a refused call writes nothing";
    }
    return refusal;
  };
  // A start equal to the edge count is allowed and gives an empty shape, so with three edges 4 is
  // the first value refused.
  EXPECT_EQ(indices({0, 4}, 100, edges), "BuildQuadIndices: shape start 1 is 4, outside [0, 3]");
  EXPECT_EQ(indices({0}, 27, badEdges),
            "BuildQuadIndices: edge 1 (1 -> 9) references a vertex outside the 3 vertices");
  EXPECT_EQ(indices({0}, 26, edges),
            "BuildQuadIndices: quadIndices holds 26 elements; it needs 27 (nine per edge of the "
            "processed shapes)");
  // Entries after the first negative one are never read, so they are not judged.
  EXPECT_EQ(indices({0, -1, 99}, 27, edges), "(accepted)");
  EXPECT_EQ(indices({3}, 0, edges), "(accepted)");
  // Shapes that run over the same edges again need room for each pass over them.
  EXPECT_EQ(QuadIndexCount(std::vector<int32_t>{0, 2, 1}, 3), 36);
  // Shape 0 covers edges 0 and 1, shape 1 (2 to 1) is empty, and shape 2 covers edges 1 and 2.
  // That is four edge visits at nine indices each, 36, although there are only three edges.
  EXPECT_THAT(indices({0, 2, 1}, 27, edges), HasSubstr("needs 36"));
  EXPECT_EQ(indices({0, 2, 1}, 36, edges), "(accepted)");
}

TEST(MeshValidation, ResultArraysFeedTheMeshCalls) {
  HostArray<int32_t> lines({0, 1, 1, 2, 2, 0});
  EdgeModel model = LineListToEdges(lines);
  HostArray<Vertex3> vertices(NumberedVertices(2));  // edge 1 reaches vertex 2: one too few
  // 2 + 4 * 3 = 14 elements is the right size, so only the edge check can refuse the call.
  HostArray<Point2> points(std::vector<Point2>(14));
  EXPECT_THAT(Refusal([&] { PairEdgeEndpoints(vertices, model.edges, points); }),
              HasSubstr("edge 1 (1 -> 2)"));
}

// ---- the whole mesh from line lists ------------------------------------------------------------

TEST(OutlineMesh, RoundTripFromLineLists) {
  Host& host = Host::Instance();
  // Counts are compared with this starting value, not with zero, because the host is shared and
  // may already hold blocks.
  const int64_t before = host.Stats().liveBlocks;
  // A closed square, an open polyline, a closed triangle and a one-edge loop.
  const std::vector<int32_t> lines = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 7, 8, 8, 9, 9, 7, 10, 10};
  const std::vector<OutlineEdge> expectedEdges = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5},
                                                  {5, 6}, {7, 8}, {8, 9}, {9, 7}, {10, 10}};
  std::vector<Vertex3> positions;
  for (int i = 0; i < 12; ++i) positions.push_back(At(float(i * i), float(3 * i) - 7.5f, 42.0f));
  const int32_t v = int32_t(positions.size()), e = int32_t(expectedEdges.size());
  {
    HostArray<int32_t> lineList(lines);
    EdgeModel model = LineListToEdges(lineList);
    EXPECT_THAT(model.edges.vector(), ElementsAreArray(expectedEdges));
    // Edges 0 to 3 are the square, 4 and 5 the polyline, 6 to 8 the triangle and 9 the loop from
    // vertex 10 to itself. Only the polyline is marked 0, as open.
    EXPECT_THAT(model.shapeStarts.vector(), ElementsAre(0, 4, 6, 9));
    EXPECT_THAT(model.shapeClosed.vector(), ElementsAre(1, 0, 1, 1));

    HostArray<Vertex3> vertices(positions);
    // The zeros are part of the expected result: they remain as the attributes of vertices 6 and
    // 11. The size is 12 + 4 * 10 = 52.
    HostArray<Point2> endpoints(std::vector<Point2>(v + 4 * e, Point2{0.0f, 0.0f}));
    PairEdgeEndpoints(vertices, model.edges, endpoints);
    HostArray<QuadVertex> quads(std::vector<QuadVertex>(v + 4 * e));
    BuildQuadVertices(vertices, model.edges, endpoints, quads);
    const int64_t indexCount = QuadIndexCount(model.shapeStarts.span(), model.edges.size());
    ASSERT_EQ(indexCount, 9 * e);
    HostArray<int32_t> indices(std::vector<int32_t>(size_t(indexCount), -7));
    BuildQuadIndices(vertices, model.edges, model.shapeStarts, indices);

    // Outline vertices: their own position; the attribute is the end of the (last) edge they
    // start, and a vertex that starts no edge keeps what the attribute array held.
    std::map<int32_t, int32_t> endOf;
    // Later edges replace earlier ones with the same start, which mirrors the rule that the last
    // edge wins.
    for (const OutlineEdge& edge : expectedEdges) endOf[edge.start] = edge.end;
    for (int32_t i = 0; i < v; ++i) {
      const Point2 attribute = endOf.count(i) ? Xy(positions[endOf[i]]) : Point2{0.0f, 0.0f};
      EXPECT_EQ(BitsOf(quads.data()[i]), Expected(positions[i], -1.0f, attribute)) << i;
    }
    // Corners: 0, 2 and 3 on the start, 1 on the end; each corner's attribute is the other end.
    const float kinds[4] = {0.0f, 0.0f, 1.0f, 3.0f};
    // The two passes split up an edge's triangles, so they are compared without regard to their
    // order. Repeated triangles still count, and the order of the three indices inside a triangle
    // still matters.
    std::multiset<std::array<int32_t, 3>> expectedTriangles;
    for (int32_t k = 0; k < e; ++k) {
      const OutlineEdge edge = expectedEdges[k];
      for (int32_t c = 0; c < 4; ++c) {
        const int32_t on = c == 1 ? edge.end : edge.start;
        const int32_t other = c == 1 ? edge.start : edge.end;
        EXPECT_EQ(BitsOf(quads.data()[v + 4 * k + c]),
                  Expected(positions[on], kinds[c], Xy(positions[other])))
            << "edge " << k << " corner " << c;
      }
      const int32_t b = v + 4 * k;
      // Edge 0 has b = 12, giving triangles 0, 12, 13, then 13, 1, 0, then 0, 14, 15.
      expectedTriangles.insert({edge.start, b, b + 1});
      expectedTriangles.insert({b + 1, edge.end, edge.start});
      expectedTriangles.insert({edge.start, b + 2, b + 3});
    }
    std::multiset<std::array<int32_t, 3>> triangles;
    for (size_t t = 0; t < indices.data().size(); t += 3) {
      triangles.insert({indices.data()[t], indices.data()[t + 1], indices.data()[t + 2]});
    }
    EXPECT_TRUE(triangles == expectedTriangles);
    // The three blocks are the model's edges, shape starts and closed flags. The mesh calls must
    // not have left any of their own behind.
    EXPECT_EQ(host.Stats().liveBlocks, before + 3) << "only the edge model is alive";
  }
  // The model went out of scope with the block above, so its three arrays must be released by now.
  EXPECT_EQ(host.Stats().liveBlocks, before);
  EXPECT_EQ(Host::FrameHead(), nullptr);
}

}  // namespace
