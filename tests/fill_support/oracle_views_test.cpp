// The oracle's pool slices (tests/fill_oracle/strided_view.h), linked with the fake host: the
// range a view reports and the failure texts of slicing, which the oracle's failures depend on.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "fake_host.h"
#include "fill_arrays.h"
#include "fill_oracle/strided_view.h"

using namespace outline2d;
using fake_host::Failure;
using fake_host::RunInFrame;
using outline2d::oracle::SliceArray;

namespace {

// Resets the fake host on both sides of a test, so neither its starting state nor what it leaves
// behind reaches a neighbour.
class OracleViews : public ::testing::Test {
 protected:
  void SetUp() override { fake_host::Reset(); }
  void TearDown() override { fake_host::Reset(); }
};

TEST_F(OracleViews, StridedViewsReportTheirOwnRange) {
  NativeArray a = fill_test::Make(std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7});
  oracle::StridedView view{};
  // Elements 2, 3 and 4 of the array become view indices 0 to 2, so maxIndex is 2 and reading
  // index 2 gives 4.
  Failure ok = RunInFrame([&] { view = SliceArray(a, 2, 3); });
  ASSERT_EQ(ok.typeName, "");
  EXPECT_EQ(view.length, 3);
  EXPECT_EQ(view.maxIndex, 2);
  int32_t read = -1;
  RunInFrame([&] { read = CheckedRead<int32_t>(view, 2); });
  EXPECT_EQ(read, 4);
  // A view shares the array's storage: writing its index 0 changes element 2.
  RunInFrame([&] { CheckedWrite<int32_t>(view, 0, 42); });
  EXPECT_EQ(ElementsOf<int32_t>(a)[2], 42);
  // Element 5 exists in the array, yet index 3 fails, as the check goes by the view's length.
  Failure f = RunInFrame([&] { CheckedRead<int32_t>(view, 3); });
  EXPECT_EQ(f.message, "Index 3 is out of range of '3' Length.");
  DisposeArray(&a);
}

TEST_F(OracleViews, SliceArrayFailures) {
  NativeArray a = fill_test::Make(std::vector<int32_t>(4));
  struct Case {
    int32_t start, length;
    const char* typeName;
    const char* message;
  };
  // 3 + 2 = 5 passes the end of four elements, while an empty slice starting right at the end, 4 +
  // 0 = 4, is allowed.
  const Case cases[] = {
      {-1, 1, "System.ArgumentOutOfRangeException", "start"},
      {0, -1, "System.ArgumentOutOfRangeException", "length"},
      {3, 2, "System.ArgumentException",
       "Slice start + length (5) range must be <= array.Length (4)"},
      {4, 0, "", ""},
  };
  for (const Case& c : cases) {
    Failure f = RunInFrame([&] { SliceArray(a, c.start, c.length); });
    EXPECT_EQ(f.typeName, c.typeName);
    EXPECT_EQ(f.message, c.message);
  }
  // The longest possible text fits the 79-byte capacity.
  NativeArray negative = a;
  // Alters the copied descriptor alone; the original keeps the length it is disposed with. The
  // resulting text has 77 characters.
  negative.length = INT_MIN;
  Failure f = RunInFrame([&] { SliceArray(negative, 0, 2147483647); });
  EXPECT_EQ(f.message,
            "Slice start + length (2147483647) range must be <= array.Length (-2147483648)");
  DisposeArray(&a);
}

}  // namespace
