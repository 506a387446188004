// The frame's array procedures, linked directly with a fake host: exact failure texts, the
// order of checks and of host calls, and the frame chain after an abort.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

#include "fake_host.h"
#include "frame/arrays.h"
#include "frame/bytes.h"

using namespace outline2d;
using fake_host::Failure;
using fake_host::RunInFrame;
using fake_host::S;
using ::testing::ElementsAre;

namespace {

constexpr char kIndexType[] = "System.IndexOutOfRangeException";
constexpr char kRestricted[] =
    "ReadWriteBuffers are restricted to only read & write the element at the job index. You can "
    "use double buffering strategies to avoid race conditions due to reading & writing in "
    "parallel to the same elements from a job.";

// Tests in this fixture share the fake host's one static state, so what a test sees depends on the
// Reset calls around it. Reset clears the recorded calls, flags, blocks and failure, but leaves
// the version words and the frame chain's head as they are.
class Frame : public ::testing::Test {
 protected:
  void SetUp() override { fake_host::Reset(); }
  // The second Reset frees the blocks that refused creations left allocated, since an abort jumps
  // past any code that could have disposed them.
  void TearDown() override { fake_host::Reset(); }

  // An array over `storage` with a live version word of its own.
  NativeArray Over(int32_t* storage, int32_t length, int32_t label = kAllocatorNotOwned) {
    // A deque keeps the addresses of its elements when it grows at the end, so the node pointers
    // of earlier handles stay valid while later ones are made. A vector would move the words.
    uint32_t* word = &S().words.emplace_back(8u);
    NativeArray a{};
    a.buffer = storage;
    a.length = length;
    a.minIndex = 0;
    // The subtraction is unsigned because INT_MIN is one of the lengths: it wraps to INT_MAX,
    // where signed arithmetic would overflow. Length 0 gives -1, a range that admits no index.
    a.maxIndex = static_cast<int32_t>(static_cast<uint32_t>(length) - 1u);
    // The handle's version equals its word, so the checks pass without asking the host until a
    // test changes the word.
    a.handle = {word, 8u, 0};
    a.allocatorId = label;
    return a;
  }
};

// The index range is given apart from the length because a job may be allowed less than the whole
// array.
struct IndexCase {
  int32_t length, minIndex, maxIndex, index;
  const char* message;
};

TEST_F(Frame, CheckedReadOutOfRangeComposesTheMessage) {
  // Which text is expected depends on the length. With length 10 and range 3 to 3, index 4 lies
  // inside the array but outside the range and gets the restriction text, while 12 lies past the
  // end and gets the composed one.
  const IndexCase cases[] = {
      {5, 0, 4, 5, "Index 5 is out of range of '5' Length."},
      {5, 0, 4, -1, "Index -1 is out of range of '5' Length."},
      {10, 3, 3, 4, kRestricted},
      {10, 3, 3, 12, "Index 12 is out of range of '10' Length."},
      {0, 0, -1, 0, "Index 0 is out of range of '0' Length."},
      // The longest composed text still fits the 59-byte capacity.
      {INT_MIN, 0, -1, INT_MIN, "Index -2147483648 is out of range of '-2147483648' Length."},
      {INT_MAX, 0, 0, INT_MAX, "Index 2147483647 is out of range of '2147483647' Length."},
  };
  int32_t storage[16] = {};
  for (const IndexCase& c : cases) {
    NativeArray a = Over(storage, c.length);
    a.minIndex = c.minIndex;
    a.maxIndex = c.maxIndex;
    // A refusal leaves the body through longjmp, which runs no destructors, so a body passed to
    // RunInFrame must not own locals that need destroying. The failure comes back through the host
    // state.
    Failure f = RunInFrame([&] { CheckedRead<int32_t>(a, c.index); });
    EXPECT_EQ(f.typeName, kIndexType) << c.index;
    EXPECT_EQ(f.message, c.message) << c.index;
  }
}

// The handle's version is 8 throughout. The first word is 14: without bits 1 and 2 it is 8, so the
// read matches; without bits 0 and 2 it is 10, so the write asks the host. The later word 9 keeps
// bit 0 in the read test and no longer matches.
TEST_F(Frame, VersionMismatchAsksTheHostOnce) {
  int32_t storage[2] = {7, 8};
  NativeArray a = Over(storage, 2);
  // Bits 1 and 2 are ignored by the read test, bit 0 and bit 2 by the write test.
  *a.handle.node = 8u | 2u | 4u;
  int32_t value = 0;
  RunInFrame([&] { value = CheckedRead<int32_t>(a, 1); });
  EXPECT_EQ(value, 8);
  EXPECT_TRUE(S().calls.empty());
  RunInFrame([&] { CheckedWrite<int32_t>(a, 0, 5); });
  // The fake's check records the call and returns, so the write still goes through. The 5 stored
  // here is what the last read finds.
  EXPECT_THAT(S().calls, ElementsAre("CheckWriteAndThrowNoEarlyOut_Injected"));
  S().calls.clear();
  *a.handle.node = 8u | 1u;
  RunInFrame([&] { value = CheckedRead<int32_t>(a, 0); });
  EXPECT_THAT(S().calls, ElementsAre("CheckReadAndThrowNoEarlyOut_Injected"));
  EXPECT_EQ(value, 5);
}

struct LabelCase {
  int32_t label;
  int32_t length;
  const char* typeName;
  const char* message;
};

// Finding nothing but the abort among the calls proves that a refusal comes before MallocTracked.
// The texts are compared exactly, including the parameter name joined on without a space, as in
// "Persistentallocator" and "lengthLength".
TEST_F(Frame, CreateArrayRefusesLabelsAndLengthsBeforeAllocating) {
  const LabelCase cases[] = {
      {0, 1, "System.ArgumentException", "Allocator must be Temp, TempJob or Persistentallocator"},
      {1, 1, "System.ArgumentException", "Allocator must be Temp, TempJob or Persistentallocator"},
      {-3, 1, "System.ArgumentException", "Allocator must be Temp, TempJob or Persistentallocator"},
      {64, 1, "System.ArgumentException",
       "Use CollectionHelper.CreateNativeArray in com.vantor.collections package for custom "
       "allocatorallocator"},
      {4, -1, "System.ArgumentOutOfRangeException", "lengthLength must be >= 0"},
  };
  for (const LabelCase& c : cases) {
    // SetUp ran once for the whole table, so without this the aborts of earlier rows would still
    // be in the list.
    S().calls.clear();
    Failure f = RunInFrame([&] { CreateArray(c.length, 4, 4, c.label, kCleared); });
    EXPECT_EQ(f.typeName, c.typeName) << c.label;
    EXPECT_EQ(f.message, c.message) << c.label;
    EXPECT_THAT(S().calls, ElementsAre("abort")) << c.label;
  }
}

TEST_F(Frame, CreateArrayCallsTheHostInOrder) {
  NativeArray a{};
  // Three elements of 8 bytes at alignment 4 make the request for 24 bytes, and the last valid
  // index is 2.
  RunInFrame([&] { a = CreateArray(3, 8, 4, kAllocatorPersistent, kCleared); });
  EXPECT_THAT(S().calls,
              ElementsAre("MallocTracked 24 4 4", "Create_Injected", "get_AreHandlesPatched"));
  EXPECT_EQ(a.length, 3);
  EXPECT_EQ(a.minIndex, 0);
  EXPECT_EQ(a.maxIndex, 2);
  EXPECT_EQ(a.allocatorId, 4);
  EXPECT_EQ(a.zero0, 0);
  EXPECT_EQ(a.zero1, 0);
  // The fake's allocation does not clear memory, so the zero has to come from CreateArray. Element
  // 2 is the last, which shows that clearing reaches the end of the 24 bytes.
  EXPECT_EQ(static_cast<const uint64_t*>(a.buffer)[2], 0u);

  S().calls.clear();
  NativeArray temp{}, empty{};
  RunInFrame([&] {
    temp = CreateArray(1, 4, 4, kAllocatorTemp, kUncleared);
    // An empty array still asks the host for a block, of 0 bytes, and gets a handle like any
    // other.
    empty = CreateArray(0, 4, 4, 5, kCleared);
  });
  EXPECT_THAT(S().calls, ElementsAre("MallocTracked 4 4 2", "GetTempMemoryHandle_Injected",
                                     "get_AreHandlesPatched", "MallocTracked 0 4 5",
                                     "Create_Injected", "get_AreHandlesPatched"));
  EXPECT_EQ(empty.maxIndex, -1);
  // The fake counts blocks up in Malloc and down in Free, so three disposals must bring the count
  // back to 0.
  RunInFrame([&] {
    DisposeArray(&a);
    DisposeArray(&temp);
    DisposeArray(&empty);
  });
  EXPECT_EQ(S().liveBlocks, 0);
}

// Patched handles are refused for labels 3 and 4 but not for 2 and 5. A null block is refused when
// there are elements to hold and accepted for length 0. By the time of the patched test the block
// is already allocated, so a refused row leaves it to Reset.
TEST_F(Frame, CreateArrayFailsOnPatchedHandlesAndNullBlocks) {
  struct Case {
    int32_t label;
    bool patched, nullBlock;
    ClearMode clear;
    int32_t length;
    const char* typeName;  // "" when the creation succeeds
  };
  const Case cases[] = {
      {4, true, false, kCleared, 1, "System.InvalidOperationException"},
      {3, true, false, kCleared, 1, "System.InvalidOperationException"},
      {2, true, false, kCleared, 1, ""},
      {5, true, false, kCleared, 1, ""},
      {4, true, true, kCleared, 1, "System.InvalidOperationException"},  // patched comes first
      {4, false, true, kCleared, 1, "System.ArgumentNullException"},
      // A null block is refused whether or not the array is cleared.
      {4, false, true, kUncleared, 1, "System.ArgumentNullException"},
      {4, false, true, kUncleared, 0, ""},
      {4, false, true, kCleared, 0, ""},
  };
  for (const Case& c : cases) {
    S().patched = c.patched;
    S().nullAllocations = c.nullBlock;
    NativeArray a{};
    Failure f = RunInFrame([&] { a = CreateArray(c.length, 4, 4, c.label, c.clear); });
    EXPECT_EQ(f.typeName, c.typeName) << c.label << " " << c.patched << " " << c.nullBlock;
    if (f.typeName == "System.InvalidOperationException") {
      EXPECT_EQ(f.message, "Jobs can only create Temp memory");
    }
    if (f.typeName == "System.ArgumentNullException") {
      EXPECT_EQ(f.message, "destination");
    }
    S().patched = false;
    S().nullAllocations = false;
    // For the rows of length 0 the buffer is null, and this disposal has nothing to free.
    if (f.typeName.empty()) RunInFrame([&] { DisposeArray(&a); });
  }
}

TEST_F(Frame, DisposeArrayStepsAndTexts) {
  S().calls.clear();
  NativeArray a{};
  RunInFrame([&] { a = CreateArray(2, 4, 4, kAllocatorPersistent, kCleared); });
  S().calls.clear();
  RunInFrame([&] { DisposeArray(&a); });
  EXPECT_THAT(S().calls,
              ElementsAre("IsDefaultValue", "CheckDeallocateAndThrow_Injected",
                          "IsTempMemoryHandle_Injected", "Release_Injected", "FreeTracked 4"));
  EXPECT_EQ(a.buffer, nullptr);
  EXPECT_EQ(a.allocatorId, 0);

  // A second disposal finds no buffer and makes only the disposed test.
  S().calls.clear();
  // The first disposal set the label to 0, which is refused when a buffer is present. The second
  // one passes because the missing buffer is noticed before the label is judged.
  RunInFrame([&] { DisposeArray(&a); });
  EXPECT_THAT(S().calls, ElementsAre("IsDefaultValue"));

  // A Temp handle is exchanged for a fresh one before it is released; extra stays.
  NativeArray temp{};
  RunInFrame([&] { temp = CreateArray(1, 4, 4, kAllocatorTemp, kCleared); });
  // The old node is kept for comparison. The fake never drops a word during a test, so a fresh
  // handle is sure to have a different address.
  uint32_t* oldNode = temp.handle.node;
  S().calls.clear();
  RunInFrame([&] { DisposeArray(&temp); });
  EXPECT_THAT(S().calls, ElementsAre("IsDefaultValue", "CheckDeallocateAndThrow_Injected",
                                     "IsTempMemoryHandle_Injected", "GetTempMemoryHandle_Injected",
                                     "Release_Injected", "FreeTracked 2"));
  EXPECT_NE(temp.handle.node, oldNode);
  EXPECT_EQ(temp.handle.extra, 1u);

  int32_t storage[1];
  struct Case {
    int32_t label;
    bool disposed;
    const char* typeName;
    const char* message;
  };
  const Case cases[] = {
      {4, true, "System.ObjectDisposedException",
       "The NativeArray has been disposed, it is not allowed to access it"},
      {1, true, "", ""},  // not owned: no disposed test, nothing freed
      {0, false, "System.InvalidOperationException",
       "The NativeArray can not be Disposed because it was not allocated with a valid allocator."},
      {64, false, "System.InvalidOperationException",
       "The NativeArray can not be Disposed because it was allocated with a custom allocator, use "
       "CollectionHelper.Dispose in com.vantor.collections package."},
      {-2, false, "", ""},
  };
  for (const Case& c : cases) {
    NativeArray b = Over(storage, 1, c.label);
    // The word goes from 8 to 16 while the handle keeps version 8, which is how a disposed array
    // looks to the checks.
    if (c.disposed) *b.handle.node += 8;
    const NativeArray before = b;
    S().calls.clear();
    Failure f = RunInFrame([&] { DisposeArray(&b); });
    EXPECT_EQ(f.typeName, c.typeName) << c.label;
    EXPECT_EQ(f.message, c.message) << c.label;
    if (f.typeName.empty()) {
      EXPECT_EQ(b.buffer, nullptr);
    } else {
      EXPECT_EQ(b.buffer, before.buffer);  // a refused disposal leaves the record as it was
      EXPECT_EQ(b.allocatorId, before.allocatorId);
    }
    // The storage is on the stack and belongs to the test, so the array labelled 1 must never
    // reach the host's free.
    EXPECT_EQ(std::count(S().calls.begin(), S().calls.end(), "FreeTracked 1"), 0);
  }
}

// The rows follow the order of the checks: count, source index, destination index, then the
// elements left. An index equal to the length is refused even for a count of 0, unless the array
// is empty.
TEST_F(Frame, CopyArrayRangeChecksInOrder) {
  int32_t six[6] = {1, 2, 3, 4, 5, 6};
  int32_t four[4] = {};
  int32_t none[1] = {};
  struct Case {
    int32_t srcLength, srcIndex, dstLength, dstIndex, count;
    const char* typeName;
    const char* message;
  };
  const Case cases[] = {
      {6, 0, 4, 0, -1, "System.ArgumentOutOfRangeException",
       "lengthlength must be equal or greater than zero."},
      {6, 6, 4, 0, 0, "System.ArgumentOutOfRangeException",
       "srcIndexsrcIndex is outside the range of valid indexes for the source NativeArray."},
      {6, -1, 4, 0, 0, "System.ArgumentOutOfRangeException",
       "srcIndexsrcIndex is outside the range of valid indexes for the source NativeArray."},
      {6, 0, 4, 4, 0, "System.ArgumentOutOfRangeException",
       "dstIndexdstIndex is outside the range of valid indexes for the destination NativeArray."},
      // Too long for both: the source is reported first.
      {6, 2, 4, 0, 5, "System.ArgumentException",
       "length is greater than the number of elements from srcIndex to the end of the source "
       "NativeArray.length"},
      {6, 5, 4, 0, INT_MAX, "System.ArgumentException",
       "srcIndex + length causes an integer overflow"},
      {6, 0, 4, 1, 4, "System.ArgumentException",
       "length is greater than the number of elements from dstIndex to the end of the "
       "destination NativeArray.length"},
      {0, 0, 0, 0, 0, "", ""},  // index equal to an empty array's length is admitted
      {6, 1, 4, 0, 4, "", ""},
  };
  for (const Case& c : cases) {
    // Empty arrays get a real address too, so their row tests the index rule and not the null one.
    NativeArray src = Over(c.srcLength == 0 ? none : six, c.srcLength);
    NativeArray dst = Over(c.dstLength == 0 ? none : four, c.dstLength);
    Failure f =
        RunInFrame([&] { CopyArrayRangeOf<int32_t>(src, c.srcIndex, dst, c.dstIndex, c.count); });
    EXPECT_EQ(f.typeName, c.typeName) << c.srcIndex << " " << c.count;
    EXPECT_EQ(f.message, c.message) << c.srcIndex << " " << c.count;
  }
  // The last row copies source elements 1 to 4.
  EXPECT_THAT(four, ElementsAre(2, 3, 4, 5));

  // Destination overflow: a huge destination index with a count that wraps.
  NativeArray bigDst = Over(four, INT_MAX);
  NativeArray src = Over(six, 6);
  Failure f = RunInFrame([&] { CopyArrayRangeOf<int32_t>(src, 0, bigDst, INT_MAX - 1, 2); });
  EXPECT_EQ(f.message, "dstIndex + length causes an integer overflow");

  // Index and count are valid here, so the null buffer is the one thing left to refuse.
  NativeArray nullDst = Over(nullptr, 2);
  f = RunInFrame([&] { CopyArrayRangeOf<int32_t>(src, 0, nullDst, 0, 1); });
  EXPECT_EQ(f.typeName, "System.ArgumentNullException");
  EXPECT_EQ(f.message, "destination");
  NativeArray nullSrc = Over(nullptr, 2);
  f = RunInFrame([&] { CopyArrayRangeOf<int32_t>(nullSrc, 0, src, 0, 1); });
  EXPECT_EQ(f.message, "source");
}

// The capacity counts characters without the terminator: "abc" and "-1234" fill all 8. Text that
// does not fit is cut, never an error.
TEST_F(Frame, MessageTextStopsAtItsCapacity) {
  MessageText<8> text;
  AppendText(&text, "abc");
  AppendInt(&text, -12345);  // "-1234" fits, "5" does not
  AppendText(&text, "zz");
  EXPECT_STREQ(text.Finish(), "abc-1234");
  MessageText<4> small;
  AppendText(&small, "abcdef", 6);
  AppendText(&small, "g", -3);
  EXPECT_STREQ(small.Finish(), "abcd");
  MessageText<12> minimum;
  // INT_MIN has no positive counterpart in 32 bits, so it is the value that plain negation would
  // get wrong. Its 11 characters fit in 12.
  AppendInt(&minimum, INT_MIN);
  EXPECT_STREQ(minimum.Finish(), "-2147483648");
}

// The longjmp skips the LeaveFrame in RunInFrame, and the fake's Abort does not touch the chain.
// The frame must therefore unlink the inner record before it calls the host, or the head would
// point into a dead stack frame.
TEST_F(Frame, AbortUnlinksOnlyTheInnermostRecord) {
  FrameRecord outer;
  // Reset does not clear the head, so the test sets its own starting point.
  S().head = nullptr;
  EnterFrame(&outer);
  NativeArray a{};
  Failure f = RunInFrame([&] {
    a = CreateArray(1, 4, 4, 4, kCleared);
    DisposeArray(&a);
    *a.handle.node += 8;  // the host moved the version on: the next disposal is refused
    // The buffer is already null, yet the call is refused: the version is tested before the
    // buffer.
    DisposeArray(&a);
  });
  EXPECT_EQ(f.typeName, "System.ObjectDisposedException");
  EXPECT_EQ(S().head, &outer);
  LeaveFrame();
  EXPECT_EQ(S().head, nullptr);
}

TEST_F(Frame, ByteLoops) {
  uint8_t bytes[5] = {1, 2, 3, 4, 5};
  // The arguments are destination, value, count. Starting at 1 with count 3 leaves a byte on
  // either side to show an overrun.
  FillBytes(bytes + 1, 9, 3);
  EXPECT_THAT(bytes, ElementsAre(1, 9, 9, 9, 5));
  uint8_t copy[5] = {};
  CopyBytes(copy, bytes, 5);
  EXPECT_THAT(copy, ElementsAre(1, 9, 9, 9, 5));
  // A count of 0 must write nothing, so the first byte keeps its 1.
  FillBytes(copy, 0, 0);
  EXPECT_EQ(copy[0], 1);
}

}  // namespace
