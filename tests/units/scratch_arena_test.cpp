// The scratch arena, linked directly with a fake host: which requests reach the host, where
// arrays land after releases in any order, and that its failures are CreateArray's own.
#include "frame/scratch_arena.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "fake_host.h"
#include "frame/arrays.h"

using namespace outline2d;
using fake_host::Failure;
using fake_host::RunInFrame;
using fake_host::S;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

constexpr int32_t kLabel = kAllocatorPersistent;

std::string MallocCall(int64_t bytes, int32_t alignment, int32_t label) {
  return "MallocTracked " + std::to_string(bytes) + " " + std::to_string(alignment) + " " +
         std::to_string(label);
}

// What disposing a host array of a non-Temp label asks of the host.
std::vector<std::string> DisposeCalls(int32_t label) {
  return {"IsDefaultValue", "CheckDeallocateAndThrow_Injected", "IsTempMemoryHandle_Injected",
          "Release_Injected", "FreeTracked " + std::to_string(label)};
}

struct Placed {
  NativeArray array;
  int64_t bytes;
};

bool InArena(const ScratchArena& arena, const NativeArray& array) {
  return array.handle.node == &arena.versionWord;
}

// Where an array lies in the arena's space, which starts at the host block's first 16-byte
// boundary.
int64_t OffsetOf(const ScratchArena& arena, const NativeArray& array) {
  return static_cast<const uint8_t*>(array.buffer) -
         static_cast<const uint8_t*>(arena.block.buffer) - arena.start;
}

bool Overlap(const Placed& a, const Placed& b) {
  const uint8_t* a0 = static_cast<const uint8_t*>(a.array.buffer);
  const uint8_t* b0 = static_cast<const uint8_t*>(b.array.buffer);
  return a0 < b0 + b.bytes && b0 < a0 + a.bytes;
}

class Arena : public ::testing::Test {
 protected:
  void SetUp() override { fake_host::Reset(); }
  void TearDown() override { fake_host::Reset(); }

  Placed Place(int32_t length, int32_t elementSize = 4, int32_t alignment = 4) {
    NativeArray array{};
    Failure f = RunInFrame([&] { array = ArenaArray(&arena_, length, elementSize, alignment); });
    EXPECT_EQ(f.typeName, "") << f.message;
    return {array, static_cast<int64_t>(length) * elementSize};
  }

  void Release(Placed* placed) {
    Failure f = RunInFrame([&] { ArenaRelease(&arena_, &placed->array); });
    EXPECT_EQ(f.typeName, "") << f.message;
  }

  // Where the next small array lands; the probe is released again straight away.
  int64_t NextOffset() {
    Placed probe = Place(1);
    EXPECT_TRUE(InArena(arena_, probe.array));
    const int64_t offset = OffsetOf(arena_, probe.array);
    Release(&probe);
    return offset;
  }

  ScratchArena arena_;
};

TEST_F(Arena, SmallRequestsShareOneAlignedHostBlock) {
  struct Shape {
    int32_t length, elementSize, alignment;
  };
  // Sizes off the 16-byte grid, a zero-length array and a 16-byte alignment among them.
  const Shape shapes[] = {{1, 1, 1},   {3, 4, 4}, {5, 8, 8}, {17, 1, 1},
                          {2, 16, 16}, {0, 4, 4}, {7, 12, 4}};
  const int32_t labels[] = {kAllocatorTemp, kAllocatorTempJob, kAllocatorPersistent};
  constexpr int32_t kCapacity = 512;
  for (const bool offSixteen : {false, true})
    for (int32_t label : labels) {
      fake_host::Reset();
      S().blocksOffSixteen = offSixteen;
      InitArena(&arena_, label, kCapacity);
      std::vector<Placed> placed;
      for (const Shape& s : shapes) {
        S().calls.clear();
        placed.push_back(Place(s.length, s.elementSize, s.alignment));
        if (placed.size() == 1) {
          // The allocator aligns to 8 at most: 8 bytes more, to start on a 16-byte boundary.
          EXPECT_THAT(S().calls,
                      ElementsAre(MallocCall(kCapacity + 8, 8, label),
                                  label == kAllocatorTemp ? "GetTempMemoryHandle_Injected"
                                                          : "Create_Injected",
                                  "get_AreHandlesPatched"))
              << label;
        } else {
          EXPECT_THAT(S().calls, ElementsAre()) << label << " " << placed.size();
        }
      }
      EXPECT_EQ(S().liveBlocks, 1) << label;
      const uint8_t* block = static_cast<const uint8_t*>(arena_.block.buffer);
      for (size_t i = 0; i < placed.size(); ++i) {
        const NativeArray& a = placed[i].array;
        EXPECT_TRUE(InArena(arena_, a)) << label << " " << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a.buffer) % 16, 0u) << label << " " << i;
        EXPECT_GE(static_cast<const uint8_t*>(a.buffer), block) << label << " " << i;
        EXPECT_LE(OffsetOf(arena_, a) + placed[i].bytes, kCapacity) << label << " " << i;
        EXPECT_LE(static_cast<const uint8_t*>(a.buffer) + placed[i].bytes, block + kCapacity + 8);
        EXPECT_EQ(a.length, shapes[i].length);
        EXPECT_EQ(a.maxIndex, shapes[i].length - 1);
        EXPECT_EQ(a.allocatorId, label);
        for (size_t j = 0; j < i; ++j) {
          EXPECT_FALSE(Overlap(placed[i], placed[j])) << label << " " << i << " " << j;
        }
      }
      S().calls.clear();
      for (auto p = placed.rbegin(); p != placed.rend(); ++p) Release(&*p);
      EXPECT_THAT(S().calls, ElementsAre()) << label;
    }
}

TEST_F(Arena, SpaceComesBackOnlyOnceEverythingPlacedLaterIsReleased) {
  // Every release order of three arrays; after each release the next array must land right
  // after the last one still live (so never over a live one), and at the block start at the end.
  int order[] = {0, 1, 2};
  do {
    fake_host::Reset();
    InitArena(&arena_, kLabel, 256);
    Placed abc[] = {Place(5), Place(1, 1, 1), Place(12)};
    const int64_t endOfC = NextOffset();
    ASSERT_EQ(OffsetOf(arena_, abc[0].array), 0);
    ASSERT_GE(endOfC, OffsetOf(arena_, abc[2].array) + abc[2].bytes);
    const int64_t starts[] = {OffsetOf(arena_, abc[1].array), OffsetOf(arena_, abc[2].array),
                              endOfC};
    bool live[] = {true, true, true};
    for (int k : order) {
      Release(&abc[k]);
      live[k] = false;
      EXPECT_EQ(abc[k].array.buffer, nullptr);
      int64_t expected = 0;
      for (int i = 0; i < 3; ++i) {
        if (live[i]) expected = starts[i];
      }
      EXPECT_EQ(NextOffset(), expected) << order[0] << order[1] << order[2] << " after " << k;
    }
  } while (std::next_permutation(order, order + 3));

  // An array placed while a hole lies below a live one goes above both, and stays put while the
  // arrays under it are released.
  fake_host::Reset();
  InitArena(&arena_, kLabel, 256);
  Placed a = Place(4), b = Place(4), c = Place(4);
  Release(&b);
  Placed d = Place(8);
  EXPECT_FALSE(Overlap(d, a));
  EXPECT_FALSE(Overlap(d, c));
  Release(&c);
  Release(&a);
  Placed e = Place(4);
  EXPECT_FALSE(Overlap(e, d));
  Release(&d);
  Release(&e);
  EXPECT_EQ(NextOffset(), 0);
}

TEST_F(Arena, ZeroLengthArraysNeverShareAnOffsetWithALiveArray) {
  // Lengths placed in order; the zero-length ones are then released bottom first while the
  // others stay live and keep their contents.
  const std::vector<int32_t> sequences[] = {
      {0, 4}, {4, 0}, {4, 0, 4}, {0, 0, 4}, {4, 0, 0, 4}, {0, 4, 0, 4},
  };
  for (const std::vector<int32_t>& lengths : sequences) {
    fake_host::Reset();
    InitArena(&arena_, kLabel, 512);
    std::vector<Placed> placed;
    for (int32_t length : lengths) placed.push_back(Place(length));
    for (size_t i = 0; i < placed.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        EXPECT_NE(placed[i].array.buffer, placed[j].array.buffer) << lengths.size() << " " << i;
      }
      for (int32_t k = 0; k < placed[i].array.length; ++k) {
        ElementsOf<int32_t>(placed[i].array)[k] = static_cast<int32_t>(100 * i) + k;
      }
    }
    for (size_t z = 0; z < placed.size(); ++z) {
      if (lengths[z] != 0) continue;
      Release(&placed[z]);
      Placed probe = Place(4);
      for (size_t i = 0; i < placed.size(); ++i) {
        if (placed[i].array.buffer == nullptr) continue;
        EXPECT_NE(probe.array.buffer, placed[i].array.buffer) << z << " " << i;
        EXPECT_FALSE(Overlap(probe, placed[i])) << z << " " << i;
      }
      for (int32_t k = 0; k < 4; ++k) ElementsOf<int32_t>(probe.array)[k] = -1;
      Release(&probe);
    }
    for (size_t i = 0; i < placed.size(); ++i) {
      for (int32_t k = 0; k < placed[i].array.length; ++k) {
        EXPECT_EQ(ElementsOf<int32_t>(placed[i].array)[k], static_cast<int32_t>(100 * i) + k)
            << lengths.size() << " " << i << " " << k;
      }
    }
    for (auto p = placed.rbegin(); p != placed.rend(); ++p) Release(&*p);
    EXPECT_EQ(NextOffset(), 0);
  }
}

TEST_F(Arena, RequestsThatDoNotFitAreHostArraysOfTheirOwn) {
  struct Case {
    std::vector<int32_t> before;  // bytes placed first
    int32_t length, elementSize, alignment;
    bool fromArena;
  };
  const Case cases[] = {
      {{}, 257, 1, 1, false},    // bigger than the block: no block is made for it
      {{100}, 144, 1, 1, true},  // exactly what remains after 112 bytes
      {{100}, 145, 1, 1, false}, {{100}, 37, 4, 4, false},
      {{256}, 0, 4, 4, false},  // even an empty array needs an offset, and none is left
      {{}, 1, 4, 32, false},    // an alignment the block cannot promise
  };
  for (const Case& c : cases) {
    fake_host::Reset();
    InitArena(&arena_, kLabel, 256);
    std::vector<Placed> before;
    for (int32_t bytes : c.before) before.push_back(Place(bytes, 1, 1));
    const bool hadBlock = arena_.block.buffer != nullptr;
    const int32_t used = arena_.used, depth = arena_.depth;
    S().calls.clear();
    Placed p = Place(c.length, c.elementSize, c.alignment);
    EXPECT_EQ(InArena(arena_, p.array), c.fromArena) << c.length;
    if (c.fromArena) {
      EXPECT_THAT(S().calls, ElementsAre()) << c.length;
      Release(&p);
      continue;
    }
    EXPECT_THAT(S().calls, ElementsAre(MallocCall(p.bytes, c.alignment, kLabel), "Create_Injected",
                                       "get_AreHandlesPatched"))
        << c.length;
    EXPECT_EQ(arena_.block.buffer != nullptr, hadBlock) << c.length;
    EXPECT_EQ(arena_.used, used) << c.length;
    EXPECT_EQ(arena_.depth, depth) << c.length;
    EXPECT_EQ(S().liveBlocks, hadBlock ? 2 : 1) << c.length;
    S().calls.clear();
    Release(&p);
    EXPECT_THAT(S().calls, ElementsAreArray(DisposeCalls(kLabel))) << c.length;
    EXPECT_EQ(p.array.buffer, nullptr);
    EXPECT_EQ(S().liveBlocks, hadBlock ? 1 : 0) << c.length;
    EXPECT_EQ(arena_.used, used) << c.length;
    EXPECT_EQ(arena_.depth, depth) << c.length;
  }
}

TEST_F(Arena, MoreLiveArraysThanEntriesGoToTheHost) {
  InitArena(&arena_, kLabel, 4096);  // room for far more than the entries
  std::vector<Placed> placed;
  for (int32_t i = 0; i < kArenaEntries; ++i) {
    placed.push_back(Place(1));
    ASSERT_TRUE(InArena(arena_, placed.back().array)) << i;
  }
  S().calls.clear();
  Placed extra = Place(1);
  EXPECT_FALSE(InArena(arena_, extra.array));
  EXPECT_THAT(S().calls,
              ElementsAre(MallocCall(4, 4, kLabel), "Create_Injected", "get_AreHandlesPatched"));
  for (const Placed& p : placed) EXPECT_FALSE(Overlap(extra, p));
  S().calls.clear();
  Release(&extra);
  EXPECT_THAT(S().calls, ElementsAreArray(DisposeCalls(kLabel)));
  EXPECT_EQ(S().liveBlocks, 1);

  // Releasing the last arena array frees its entry for the next request.
  const int64_t lastOffset = OffsetOf(arena_, placed.back().array);
  Release(&placed.back());
  placed.pop_back();
  S().calls.clear();
  Placed again = Place(1);
  EXPECT_TRUE(InArena(arena_, again.array));
  EXPECT_EQ(OffsetOf(arena_, again.array), lastOffset);
  EXPECT_THAT(S().calls, ElementsAre());
}

TEST_F(Arena, NegativeLengthFailsAsCreateArrayDoes) {
  struct Case {
    int32_t length;
    bool blockFirst;
  };
  const Case cases[] = {{-1, false}, {-1, true}, {INT_MIN, false}, {INT_MIN, true}, {-3, true}};
  for (const Case& c : cases) {
    fake_host::Reset();
    Failure expected = RunInFrame([&] { CreateArray(c.length, 4, 4, kLabel, kUncleared); });
    ASSERT_EQ(expected.typeName, "System.ArgumentOutOfRangeException");
    ASSERT_EQ(expected.message, "lengthLength must be >= 0");

    InitArena(&arena_, kLabel, 256);
    Placed first{};
    if (c.blockFirst) first = Place(2);
    const int32_t used = arena_.used, depth = arena_.depth;
    S().calls.clear();
    Failure f = RunInFrame([&] { ArenaArray(&arena_, c.length, 4, 4); });
    EXPECT_EQ(f.typeName, expected.typeName) << c.length << " " << c.blockFirst;
    EXPECT_EQ(f.message, expected.message) << c.length << " " << c.blockFirst;
    // Refused before anything is allocated, and the arena is as it was.
    EXPECT_THAT(S().calls, ElementsAre("abort")) << c.length << " " << c.blockFirst;
    EXPECT_EQ(arena_.block.buffer != nullptr, c.blockFirst);
    EXPECT_EQ(arena_.used, used);
    EXPECT_EQ(arena_.depth, depth);
    if (c.blockFirst) {
      EXPECT_FALSE(Overlap(Place(2), first));
    }
  }
}

TEST_F(Arena, CheckedAccessPassesWithoutTheHost) {
  InitArena(&arena_, kLabel, 256);
  Placed a = Place(6), b = Place(6), empty = Place(0);
  EXPECT_TRUE(InArena(arena_, a.array) && InArena(arena_, b.array));
  S().calls.clear();
  Failure f = RunInFrame([&] {
    for (int32_t i = 0; i < 6; ++i) CheckedWrite<int32_t>(a.array, i, 10 + i);
    CopyArrayRangeOf<int32_t>(a.array, 1, b.array, 0, 5);
    CheckedWrite<int32_t>(b.array, 5, CheckedRead<int32_t>(a.array, 0));
  });
  EXPECT_EQ(f.typeName, "") << f.message;
  EXPECT_THAT(S().calls, ElementsAre());
  EXPECT_THAT(std::vector<int32_t>(ElementsOf<int32_t>(b.array), ElementsOf<int32_t>(b.array) + 6),
              ElementsAre(11, 12, 13, 14, 15, 10));

  // The range of an arena array is its own length, not the room behind it in the block.
  f = RunInFrame([&] { CheckedRead<int32_t>(a.array, 6); });
  EXPECT_EQ(f.message, "Index 6 is out of range of '6' Length.");
  f = RunInFrame([&] { CheckedWrite<int32_t>(empty.array, 0, 1); });
  EXPECT_EQ(f.message, "Index 0 is out of range of '0' Length.");
}

TEST_F(Arena, MissingAndAlreadyReleasedArraysReleaseAsNoOps) {
  InitArena(&arena_, kLabel, 256);
  Placed missing{};
  Release(&missing);  // before the block exists
  EXPECT_EQ(arena_.block.buffer, nullptr);

  Placed a = Place(4), b = Place(4);
  const int32_t used = arena_.used, depth = arena_.depth;
  S().calls.clear();
  Release(&missing);
  EXPECT_THAT(S().calls, ElementsAre());
  EXPECT_EQ(arena_.used, used);
  EXPECT_EQ(arena_.depth, depth);

  // A stale second release of b must not free c, which now sits where b was.
  Release(&b);
  Placed c = Place(4);
  Release(&b);
  EXPECT_FALSE(Overlap(Place(4), c));

  // Nor must a second release of a host array reach the host again.
  Placed host = Place(1000);
  ASSERT_FALSE(InArena(arena_, host.array));
  Release(&host);
  S().calls.clear();
  Release(&host);
  EXPECT_THAT(S().calls, ElementsAre());
  EXPECT_EQ(S().liveBlocks, 1);
  EXPECT_FALSE(Overlap(a, c));
}

TEST_F(Arena, DisposeArenaReturnsTheBlock) {
  InitArena(&arena_, kLabel, 256);
  S().calls.clear();
  RunInFrame([&] { DisposeArena(&arena_); });  // never used: nothing to return
  EXPECT_THAT(S().calls, ElementsAre());

  Placed a = Place(4), b = Place(8);
  Release(&a);
  Release(&b);
  Place(4);  // placed but unused when the arena goes
  S().calls.clear();
  Failure f = RunInFrame([&] { DisposeArena(&arena_); });
  EXPECT_EQ(f.typeName, "") << f.message;
  EXPECT_THAT(S().calls, ElementsAreArray(DisposeCalls(kLabel)));
  EXPECT_EQ(S().liveBlocks, 0);
  EXPECT_EQ(arena_.block.buffer, nullptr);

  S().calls.clear();
  RunInFrame([&] { DisposeArena(&arena_); });
  EXPECT_THAT(S().calls, ElementsAre());

  // Used again, the arena takes a fresh block and starts from its beginning.
  S().calls.clear();
  Placed again = Place(4);
  EXPECT_THAT(S().calls, ElementsAre(MallocCall(256 + 8, 8, kLabel), "Create_Injected",
                                     "get_AreHandlesPatched"));
  EXPECT_TRUE(InArena(arena_, again.array));
  EXPECT_EQ(OffsetOf(arena_, again.array), 0);
}

TEST_F(Arena, BlockAllocationFailureFailsAsCreateArray) {
  constexpr int32_t kCapacity = 256;
  S().nullAllocations = true;
  Failure expected = RunInFrame([&] { CreateArray(kCapacity + 8, 1, 8, kLabel, kUncleared); });
  ASSERT_EQ(expected.typeName, "System.ArgumentNullException");
  ASSERT_EQ(expected.message, "destination");
  const std::vector<std::string> expectedCalls = S().calls;

  S().calls.clear();
  InitArena(&arena_, kLabel, kCapacity);
  Failure f = RunInFrame([&] { ArenaArray(&arena_, 3, 4, 4); });
  EXPECT_EQ(f.typeName, expected.typeName);
  EXPECT_EQ(f.message, expected.message);
  EXPECT_EQ(S().calls, expectedCalls);
  EXPECT_EQ(arena_.block.buffer, nullptr);
  EXPECT_EQ(arena_.depth, 0);

  // Once the host has memory again, the failed request left nothing behind to trip over.
  S().nullAllocations = false;
  S().calls.clear();
  Placed a = Place(3);
  EXPECT_THAT(S().calls, ElementsAre(MallocCall(kCapacity + 8, 8, kLabel), "Create_Injected",
                                     "get_AreHandlesPatched"));
  EXPECT_TRUE(InArena(arena_, a.array));
  EXPECT_EQ(OffsetOf(arena_, a.array), 0);
}

}  // namespace
