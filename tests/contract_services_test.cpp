// The host's polygon services called directly, as the library calls them: how each parameter
// is read, what comes back for requests they cannot serve, and the clean-up bookkeeping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "outline2d/contract.h"

using namespace outline2d::host;
using outline2d::ClipExecuteService;
using outline2d::ClipParams;
using outline2d::kHostServiceNames;
using outline2d::OffsetExecuteService;
using outline2d::PathParams;
using outline2d::ResultCleanupService;
using ::testing::ElementsAre;

namespace {

// Clip paths: role, closed. Offset paths: end type, join.
constexpr PathParams kSubject = {.clip = {0, 1}};
constexpr PathParams kClip = {.clip = {1, 1}};
constexpr PathParams kOpenSubject = {.clip = {0, 0}};
constexpr PathParams kClosedPolygon = {.offset = {0, 0}};
// The first field picks the operation, the second the subjects' fill rule, and a 1 in the last
// reverses the solution, as the areas in ClipParamsSelectOperationAndFillRules show. Here that
// makes a union of non-zero subjects.
constexpr ClipParams kUnion = {0, 1, 0, 0, 0};

// The service of the manifest's slot `service`, resolved by its name.
template <typename Fn>
Fn Service(outline2d::HostService service) {
  // Called for its effect on the host alone, ahead of Resolve, so that a test can be the first one
  // to run.
  Host::Instance();
  // The cast is unchecked. Fn has to be the signature that belongs to the slot, since calling
  // through any other function type is undefined.
  return reinterpret_cast<Fn>(Host::Resolve(kHostServiceNames[service]));
}

// Input in the layout the services read: the points of all paths back to back, with one size and
// one parameter entry per path. Path k starts at the sum of the sizes before it. Add keeps the
// three arrays in step; the tests of bad requests edit them afterwards to break that.
struct Paths {
  std::vector<Point2> points;
  std::vector<int32_t> sizes;
  std::vector<PathParams> params;

  Paths& Add(std::vector<Point2> path, PathParams p) {
    points.insert(points.end(), path.begin(), path.end());
    sizes.push_back(static_cast<int32_t>(path.size()));
    params.push_back(p);
    return *this;
  }
};

// Counter-clockwise with y pointing up, so Result::Area gives +side * side. Whole-number corners
// survive the scaling to integers exactly, which is what allows the 1e-9 tolerances below.
std::vector<Point2> Square(float x, float y, float side) {
  return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}
std::vector<Point2> Reversed(std::vector<Point2> path) {
  std::reverse(path.begin(), path.end());
  return path;
}

// A copy of what a service returned, still usable after its blocks have been handed back.
struct Result {
  std::vector<Point2> points;
  std::vector<int32_t> sizes;
  // The 9s stand until Clip copies the service's block over them. The offset service takes no
  // block, so after Offset they are still there and mean nothing.
  uint32_t block[4] = {9, 9, 9, 9};
  bool blocksReturned = false;

  // The shoelace sum: a counter-clockwise path counts positive, a clockwise one negative, so holes
  // subtract. For Square(0, 0, 4) the cross products are 0, 16, 16 and 0, and half of 32 is 16.
  double Area() const {  // signed, summed over the closed paths
    double twice = 0.0;
    size_t first = 0;
    for (int32_t size : sizes) {
      for (int32_t k = 0; k < size; ++k) {
        const Point2& a = points[first + k];
        // The modulo joins the last point back to the first, as the paths do not repeat their
        // start.
        const Point2& b = points[first + (k + 1) % size];
        twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
      }
      first += size;
    }
    return twice / 2.0;
  }
};

// Copies what the service returned and hands the blocks back, as the library does.
void Collect(void* points, int32_t pointCount, void* sizes, int32_t pathCount,
             ResultCleanupService cleanup, Result* result) {
  // Taken from the pointer and not from the count, so a block returned along with zero points
  // still shows up here.
  result->blocksReturned = points != nullptr;
  // With zero points no clean-up is made. Should a service allocate for an empty result, the
  // blocks would stay live and TearDown would report them.
  if (pointCount > 0) {
    const auto* p = static_cast<const Point2*>(points);
    const auto* s = static_cast<const int32_t*>(sizes);
    result->points.assign(p, p + pointCount);
    result->sizes.assign(s, s + pathCount);
    // Has to come after both copies, because the blocks are gone once it returns.
    cleanup(points, sizes);
  }
}

// Sends one clip request. A pointCount of -2 stands for the real number of points, which leaves -1
// free to be passed on as a genuinely negative count.
Result Clip(const Paths& in, const ClipParams& params, float precision = 65536.0f, uint8_t flag = 0,
            int32_t pointCount = -2) {
  // Both pointers start as non-null junk. A service that fails without writing its outputs would
  // then be seen as having returned blocks, so the tests can tell a null written from a null left
  // alone.
  void* points = reinterpret_cast<void*>(1);
  void* sizes = reinterpret_cast<void*>(1);
  int32_t count = -1, paths = -1;
  Result result;
  // Sixteen raw bytes that are read back as four 32-bit words; memcpy does this without depending
  // on the array's alignment or breaking the aliasing rules.
  uint8_t block[16];
  std::memset(block, 0, sizeof(block));
  Service<ClipExecuteService>(outline2d::kServiceClipExecute)(
      &points, &count, &sizes, &paths, in.points.data(),
      pointCount == -2 ? static_cast<int32_t>(in.points.size()) : pointCount, in.sizes.data(),
      in.params.data(), static_cast<int32_t>(in.sizes.size()), &params, precision, flag, block);
  std::memcpy(result.block, block, sizeof(block));
  Collect(points, count, sizes, paths,
          Service<ResultCleanupService>(outline2d::kServiceClipCleanup), &result);
  return result;
}

// Defaults of a valid request that shrinks by half a unit with mitered corners. Each case names
// only the fields it changes.
struct OffsetValues {
  double delta = -0.5, miterLimit = 2.0, arcTolerance = 0.25, join = 0.0, scale = 65536.0;
  uint8_t flag = 0;
};

Result Offset(const Paths& in, const OffsetValues& v) {
  void* points = nullptr;
  void* sizes = nullptr;
  int32_t count = -1, paths = -1;
  Service<OffsetExecuteService>(outline2d::kServiceOffsetExecute)(
      &points, &count, &sizes, &paths, in.points.data(), static_cast<int32_t>(in.points.size()),
      in.sizes.data(), in.params.data(), static_cast<int32_t>(in.sizes.size()), v.delta,
      v.miterLimit, v.arcTolerance, v.join, v.scale, v.flag);
  Result result;
  Collect(points, count, sizes, paths,
          Service<ResultCleanupService>(outline2d::kServiceOffsetCleanup), &result);
  return result;
}

class PolygonServices : public ::testing::Test {
 protected:
  // The stray count runs on from test to test, so each test compares against its own starting
  // value.
  void SetUp() override { stray_ = CountPolygonBlocks().strayCleanups; }
  // After every test no service block may be live, and no clean-up may have missed its block.
  void TearDown() override {
    EXPECT_EQ(CountPolygonBlocks().live, 0);
    EXPECT_EQ(CountPolygonBlocks().strayCleanups, stray_);
  }
  int64_t stray_ = 0;
};

TEST_F(PolygonServices, ClipParamsSelectOperationAndFillRules) {
  struct Case {
    const char* name;
    Paths paths;
    ClipParams params;
    double area;
  };
  Paths subjectAndClip;
  subjectAndClip.Add(Square(0, 0, 4), kSubject).Add(Square(2, 0, 4), kClip);
  Paths twoSubjects;
  twoSubjects.Add(Square(0, 0, 4), kSubject).Add(Square(2, 0, 4), kSubject);
  // The squares span x 0..4 and 2..6 at height 4, so they overlap in 2 x 4 = 8. Union is 16 + 16 -
  // 8 = 24, difference 16 - 8 = 8 and xor 24 - 8 = 16. Under even-odd the doubly covered strip
  // drops out of the two subjects, which also leaves 16.
  const Case cases[] = {
      {"union", subjectAndClip, {0, 1, 1, 0, 0}, 24},
      {"intersection", subjectAndClip, {1, 1, 1, 0, 0}, 8},
      {"difference", subjectAndClip, {2, 1, 1, 0, 0}, 8},
      {"xor", subjectAndClip, {3, 1, 1, 0, 0}, 16},
      {"non-zero subjects", twoSubjects, {0, 1, 0, 0, 0}, 24},
      {"even-odd subjects", twoSubjects, {0, 0, 0, 0, 0}, 16},
      {"reversed solution", twoSubjects, {0, 1, 0, 0, 1}, -24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Clip(c.paths, c.params);
    EXPECT_NEAR(r.Area(), c.area, 1e-9);
    // Status, paths and points returned, zero.
    EXPECT_THAT(r.block, ElementsAre(0u, r.sizes.size(), r.points.size(), 0u));
  }
}

TEST_F(PolygonServices, FlagBitZeroKeepsWindingsAsGiven) {
  Paths clockwise;
  clockwise.Add(Reversed(Square(0, 0, 4)), kSubject);
  // Fill rule 2 is the positive one: only areas with a winding number above zero are kept.
  const ClipParams positiveFill = {0, 2, 0, 0, 0};
  // Clear: every closed path counts as area, whatever its winding.
  EXPECT_NEAR(Clip(clockwise, positiveFill, 65536.0f, 0).Area(), 16.0, 1e-9);
  // Set: the clockwise square winds negatively, and the positive rule leaves it out.
  const Result asGiven = Clip(clockwise, positiveFill, 65536.0f, 1);
  EXPECT_TRUE(asGiven.points.empty());
  EXPECT_FALSE(asGiven.blocksReturned);
}

TEST_F(PolygonServices, PrecisionScalesToIntegersAndBack) {
  Paths fine;
  fine.Add({{0, 0}, {1.3f, 0}, {1.3f, 0.7f}}, kSubject);
  // At precision 1 the corners round to whole numbers: (0,0), (1,0), (1,1).
  const Result coarse = Clip(fine, kUnion, 1.0f);
  // The absolute value, since the direction of the returned triangle is not what is tested. The
  // rounded one has legs of 1 and 1, hence 0.5.
  EXPECT_NEAR(std::fabs(coarse.Area()), 0.5, 1e-9);
  const Result exact = Clip(fine, kUnion, 65536.0f);
  // Neither 1.3 nor 0.7 is a multiple of 1/65536. Corners move by up to half a step, about 8e-6,
  // which keeps the error of the area well under 1e-4.
  EXPECT_NEAR(std::fabs(exact.Area()), 1.3 * 0.7 / 2.0, 1e-4);
}

TEST_F(PolygonServices, OpenSubjectsComeBackAfterTheClosedOutlines) {
  Paths in;
  // The line runs from x = -1 to x = 5 at y = 2, so the clip square should leave the part from 0
  // to 4.
  in.Add({{-1, 2}, {5, 2}}, kOpenSubject)
      .Add(Square(0, 0, 4), kClip)
      .Add(Square(10, 0, 1), kSubject);
  const Result r = Clip(in, {1, 1, 1, 0, 0});  // intersection
  // The closed subject lies outside the clip square; the line is cut to its inside.
  ASSERT_THAT(r.sizes, ElementsAre(2));
  // The direction in which the cut line comes back is left open.
  EXPECT_THAT(std::vector<float>({r.points[0].x, r.points[1].x}),
              ::testing::UnorderedElementsAre(0.0f, 4.0f));
  EXPECT_EQ(r.points[0].y, 2.0f);
}

TEST_F(PolygonServices, RequestsTheClipperCannotServeReturnZeroPoints) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Paths paths;
    ClipParams params;
    float precision;
    int32_t pointCount;  // -2: the number of points given
  };
  Paths square;
  square.Add(Square(0, 0, 4), kSubject);
  Paths oversized = square;
  // Claims five points where four were given.
  oversized.sizes[0] = 5;
  Paths negative = square;
  negative.sizes[0] = -1;
  Paths badType = square;
  badType.params[0] = {.clip = {2, 1}};
  Paths openClip = square;
  openClip.params[0] = {.clip = {1, 0}};
  Paths nanPoint = square;
  nanPoint.points[2].x = nan;
  Paths huge = square;
  // Times 65536 this is about 6.5e34, far beyond a 64-bit integer.
  huge.points[1].x = 1e30f;
  const Case cases[] = {
      {"sizes past the points", oversized, kUnion, 65536.0f, -2},
      {"negative size", negative, kUnion, 65536.0f, -2},
      {"negative point count", square, kUnion, 65536.0f, -1},
      {"zero precision", square, kUnion, 0.0f, -2},
      {"NaN precision", square, kUnion, nan, -2},
      {"unknown operation", square, {9, 1, 0, 0, 0}, 65536.0f, -2},
      {"unknown fill rule", square, {0, 7, 0, 0, 0}, 65536.0f, -2},
      {"unknown path type", badType, kUnion, 65536.0f, -2},
      {"open clip path", openClip, kUnion, 65536.0f, -2},
      {"NaN coordinate", nanPoint, kUnion, 65536.0f, -2},
      {"coordinate out of range", huge, kUnion, 65536.0f, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Clip(c.paths, c.params, c.precision, 0, c.pointCount);
    EXPECT_TRUE(r.points.empty());
    EXPECT_FALSE(r.blocksReturned);
    // The block's first word tells failure from an empty success: 1 here, 0 for the requests that
    // were served.
    EXPECT_EQ(r.block[0], 1u);
  }
  // Sizes may stop short of the points given: the rest are not read.
  Paths shortSizes = square;
  // Five points are passed but the sizes add up to four. Reading the NaN point would get the
  // request rejected, as in the NaN case above.
  shortSizes.points.push_back({nan, nan});
  EXPECT_NEAR(Clip(shortSizes, kUnion).Area(), 16.0, 1e-9);
}

TEST_F(PolygonServices, OffsetJoinsAndOrientation) {
  Paths square;
  square.Add(Square(0, 0, 4), kClosedPolygon);
  struct Case {
    const char* name;
    Paths paths;
    OffsetValues values;
    size_t points;
    double area;  // signed; 0 when the corners are not checked by area
  };
  Paths miterOverride = square;
  // The path's own join wins over the call's. The two are numbered differently: miter is 1 for a
  // path but 0 for the call, and 0 in a path leaves the choice to the call.
  miterOverride.params[0] = {.offset = {0, 1}};
  // Delta 1 turns the side of 4 into 6, area 36, and -1 turns it into 2, area 4. At scale 1 the
  // corners -0.4 and 4.4 round back to 0 and 4, so the area stays 16. Square and round joins cut
  // the corners, with at least two or three points for each.
  const Case cases[] = {
      {"miter", square, {.delta = 1}, 4, 36},
      {"inward", square, {.delta = -1}, 4, 4},
      {"square joins", square, {.delta = 1, .join = 1}, 8, 0},
      {"round joins", square, {.delta = 1, .join = 2}, 12, 0},
      {"path asks for miter", miterOverride, {.delta = 1, .join = 2}, 4, 36},
      {"reversed result", square, {.delta = 1, .flag = 1}, 4, -36},
      {"scale 1", square, {.delta = 0.4, .scale = 1}, 4, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Offset(c.paths, c.values);
    ASSERT_EQ(r.sizes.size(), 1u);
    if (c.area != 0) {
      EXPECT_EQ(r.points.size(), c.points);
      EXPECT_NEAR(r.Area(), c.area, 1e-9);
    } else {
      // Without an exact area to compare, the result has to lie between the original square and
      // the mitered one.
      EXPECT_GE(r.points.size(), c.points);
      EXPECT_GT(r.Area(), 16.0);
      EXPECT_LT(r.Area(), 36.0);
    }
  }
}

TEST_F(PolygonServices, OffsetRequestsItCannotServeReturnZeroPoints) {
  Paths square;
  square.Add(Square(0, 0, 4), kClosedPolygon);
  Paths badEnd = square;
  badEnd.params[0] = {.offset = {5, 0}};
  Paths badJoin = square;
  badJoin.params[0] = {.offset = {0, 4}};
  // The last case is a valid request: moving each side of the square in by 2 makes opposite sides
  // meet at the centre, and nothing is left. It must look the same to the caller as a rejected
  // one.
  const struct {
    const char* name;
    Paths paths;
    OffsetValues values;
  } cases[] = {
      {"unknown join", square, {.join = 3}},
      {"zero scale", square, {.scale = 0}},
      {"NaN delta", square, {.delta = std::nan("")}},
      {"unknown end type", badEnd, {}},
      {"unknown path join", badJoin, {}},
      {"shrunk away", square, {.delta = -2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Offset(c.paths, c.values);
    EXPECT_TRUE(r.points.empty());
    EXPECT_FALSE(r.blocksReturned);
  }
}

TEST_F(PolygonServices, BlocksLiveUntilTheirOneCleanUp) {
  Paths square;
  square.Add(Square(0, 0, 4), kSubject);
  void* points = nullptr;
  void* sizes = nullptr;
  int32_t count = 0, paths = 0;
  uint8_t block[16] = {};
  // Counts are compared with this snapshot because they cover all tests run so far.
  const PolygonBlockCounts before = CountPolygonBlocks();
  Service<ClipExecuteService>(outline2d::kServiceClipExecute)(
      &points, &count, &sizes, &paths, square.points.data(), 4, square.sizes.data(),
      square.params.data(), 1, &kUnion, 65536.0f, 0, block);
  ASSERT_EQ(count, 4);
  // Two blocks per result, one for the points and one for the sizes.
  EXPECT_EQ(CountPolygonBlocks().live, before.live + 2);
  auto cleanup = Service<ResultCleanupService>(outline2d::kServiceClipCleanup);
  cleanup(points, sizes);
  EXPECT_EQ(CountPolygonBlocks().live, before.live);
  EXPECT_EQ(CountPolygonBlocks().cleanedUp, before.cleanedUp + 2);
  // A second clean-up of the same blocks frees nothing and is counted.
  cleanup(points, sizes);
  // One stray for the call as a whole, not one for each of its two pointers.
  EXPECT_EQ(CountPolygonBlocks().strayCleanups, before.strayCleanups + 1);
  // The stray was intended, so the baseline moves up with it; otherwise TearDown would fail.
  stray_ += 1;
  // An empty result holds no blocks: its clean-up is no stray.
  cleanup(nullptr, nullptr);
  EXPECT_EQ(CountPolygonBlocks().strayCleanups, before.strayCleanups + 1);
}

}  // namespace
