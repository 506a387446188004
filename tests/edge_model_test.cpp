// The outline edge model through the real library: LineListToEdges, FlipOutlineWinding and
// ScanVertexSharing, their results, exact failure texts, host call order and ownership.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "outline_support.h"

using namespace outline2d::host;
using namespace outline_support;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

constexpr char kIndexType[] = "System.IndexOutOfRangeException";
// This text is for an index inside the array's length but outside its admitted minIndex to
// maxIndex range. An index beyond the length gets the "Index N is out of range" text instead, so
// the two cases need separate expectations.
constexpr char kRestricted[] =
    "ReadWriteBuffers are restricted to only read & write the element at the job index. You can "
    "use double buffering strategies to avoid race conditions due to reading & writing in "
    "parallel to the same elements from a job.";

// Builds the expected edges two indices at a time. Testing i + 1 against the size drops an odd
// last index, so {0, 1, 1, 2, 7} gives (0, 1) and (1, 2), and it avoids the unsigned wrap that
// size() - 1 would have on an empty list.
std::vector<OutlineEdge> Pairs(const std::vector<int32_t>& indices) {
  std::vector<OutlineEdge> edges;
  for (size_t i = 0; i + 1 < indices.size(); i += 2) edges.push_back({indices[i], indices[i + 1]});
  return edges;
}

// Checks that a returned record admits its whole length. An empty array must therefore have
// maxIndex -1, and it still needs a non-null handle node.
void ExpectFullRecord(const NativeArray& record, int32_t length) {
  EXPECT_EQ(record.length, length);
  EXPECT_EQ(record.minIndex, 0);
  EXPECT_EQ(record.maxIndex, length - 1);
  EXPECT_EQ(record.zero0, 0);
  EXPECT_EQ(record.zero1, 0);
  EXPECT_EQ(record.allocatorId, outline2d::kAllocatorPersistent);
  EXPECT_NE(record.handle.node, nullptr);
}

// ---- LineListToEdges -------------------------------------------------------------------------

struct LineCase {
  // One row of the table below. Entries in starts are edge numbers, not positions in lines: {0, 1,
  // 1, 2, 2, 0, 0, 3} expects {0, 3}, because its fourth edge (0, 3) opens the second shape. The
  // closed list runs parallel to starts.
  const char* name;
  std::vector<int32_t> lines;
  std::vector<int32_t> starts;
  std::vector<uint8_t> closed;
};

// A shape goes on while each line starts where the previous one ended, and it is closed when it
// returns to its own first vertex. Closure also ends the shape, so in {0, 1, 1, 0, 0, 1, 1, 0} the
// third line connects to the second yet opens a new shape at edge 2.
TEST(LineListToEdges, CutsShapesAndJudgesClosure) {
  // In {0, 1, 1, 2, 2, 1, 1, 0} the return to vertex 1 does not count as closure, because the
  // shape began at 0; the last line closes it. Inputs without a complete line still report one
  // open shape starting at edge 0, so starts is {0} even when there are no edges.
  const LineCase cases[] = {
      {"closed triangle", {0, 1, 1, 2, 2, 0}, {0}, {1}},
      {"a line leaving the closing vertex starts a new shape",
       {0, 1, 1, 2, 2, 0, 0, 3},
       {0, 3},
       {1, 0}},
      {"two separate lines", {0, 1, 5, 6}, {0, 1}, {0, 0}},
      {"passing a middle vertex again does not close", {0, 1, 1, 2, 2, 1, 1, 0}, {0}, {1}},
      {"returning to a middle vertex and going on", {0, 1, 1, 2, 2, 1, 1, 3, 3, 0}, {0}, {1}},
      {"a one-line loop", {4, 4}, {0}, {1}},
      {"a one-line loop after a chain", {0, 1, 1, 2, 3, 3}, {0, 2}, {0, 1}},
      {"two one-line loops on one vertex", {3, 3, 3, 3}, {0, 1}, {1, 1}},
      {"two loops back to back", {0, 1, 1, 0, 0, 1, 1, 0}, {0, 2}, {1, 1}},
      {"a loop then a chain elsewhere", {0, 1, 1, 0, 5, 6, 6, 7}, {0, 2}, {1, 0}},
      {"a chain that breaks and then closes", {0, 1, 1, 2, 7, 8, 8, 7}, {0, 2}, {0, 1}},
      {"empty", {}, {0}, {0}},
      {"a single index", {7}, {0}, {0}},
      {"a trailing index is ignored", {0, 1, 1, 2, 7}, {0}, {0}},
      {"indices pass unchecked", {-5, INT_MAX, INT_MAX, -5}, {0}, {1}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostArray<int32_t> lines(c.lines);
    EdgeModel model = LineListToEdges(lines);
    EXPECT_THAT(model.edges.vector(), ElementsAreArray(Pairs(c.lines)));
    EXPECT_THAT(model.shapeStarts.vector(), ElementsAreArray(c.starts));
    EXPECT_THAT(model.shapeClosed.vector(), ElementsAreArray(c.closed));
    // Integer division matches the dropped trailing index: one index gives 1 / 2 = 0 edges, and
    // five give 2.
    ExpectFullRecord(model.edges.record(), static_cast<int32_t>(c.lines.size() / 2));
    ExpectFullRecord(model.shapeStarts.record(), static_cast<int32_t>(c.starts.size()));
    ExpectFullRecord(model.shapeClosed.record(), static_cast<int32_t>(c.closed.size()));
    // The input is never written.
    EXPECT_THAT(lines.data(), ElementsAreArray(c.lines));
  }
}

TEST(LineListToEdges, OverwritesTheReceivingRecordsWithoutReadingThem) {
  HostArray<int32_t> lines({0, 1, 1, 0});
  NativeArray out[3];
  std::memset(out, 0xA5, sizeof(out));  // neither disposed nor read: garbage is fine
  Host& host = Host::Instance();
  // The export is called directly so that the test can supply its own garbage-filled records as
  // outputs.
  host.Invoke([&] { host.exports().lineListToEdges(lines.get(), &out[0], &out[1], &out[2]); });
  ExpectFullRecord(out[0], 2);
  ExpectFullRecord(out[1], 1);
  ExpectFullRecord(out[2], 1);
  // These are bare records with no owning wrapper, so the test has to release each one itself.
  for (NativeArray& record : out) host.DisposeResult(&record);
}

TEST(TypedCalls, RefuseAnArrayWithNoBufferButALengthBeforeTheCall) {
  // LineListToEdges reads its lines unchecked: such a record would send it through null.
  ResultArray<int32_t> lines;
  // A length of 4 is set while the record still has no buffer. That is the combination the typed
  // calls must refuse; the edges below get the same treatment with length 2.
  lines.out()->length = 4;
  ResultArray<OutlineEdge> edges;
  edges.out()->length = 2;
  HostArray<int32_t> starts({0});
  Host::Instance();  // loaded before the trace starts
  Host::StartTrace();
  EXPECT_THROW(LineListToEdges(lines), InvalidInput);
  EXPECT_THROW(FlipOutlineWinding(starts, edges), InvalidInput);
  EXPECT_THROW(ScanVertexSharing(edges, 3), InvalidInput);
  // An empty trace shows that all three refusals came before the library reached the host.
  EXPECT_THAT(Host::StopTrace(), ::testing::IsEmpty());
}

TEST(LineListToEdges, MakesTheHostCallsOfOneCallInOrder) {
  HostArray<int32_t> lines({0, 1, 1, 2, 2, 0});  // three lines, one shape
  // Declared outside the traced lambda so that releasing the three results is not recorded as part
  // of the call.
  EdgeModel model;
  const std::vector<std::string> trace = TraceOf([&] { model = LineListToEdges(lines); });
  const std::vector<std::string> create = {"Create_Injected", "get_AreHandlesPatched"};
  // The host calls for disposing one array, in order. The sequence appears twice in the expected
  // trace, once for each scratch array.
  const std::vector<std::string> dispose = {"IsDefaultValue", "CheckDeallocateAndThrow_Injected",
                                            "IsTempMemoryHandle_Injected", "Release_Injected",
                                            "FreeTracked 4"};
  std::vector<std::string> expected;
  // Each creation is a MallocTracked entry followed by the same two handle calls. The numbers in
  // the entry are the byte size, the alignment and the allocator: three int32 slots give 12 4 4,
  // and three bytes give 3 1 4.
  auto creation = [&](const std::string& malloc) {
    expected.push_back(malloc);
    expected.insert(expected.end(), create.begin(), create.end());
  };
  creation("MallocTracked 12 4 4");  // lineStarts: three int32 slots, Persistent
  creation("MallocTracked 3 1 4");   // lineClosed: three bytes
  creation("MallocTracked 4 4 4");   // shapeStarts: one shape
  creation("MallocTracked 1 1 4");   // shapeClosed
  // Both scratch arrays are released before the edges are allocated. Moving the edge creation
  // earlier would change this trace and raise the number of blocks alive at once.
  expected.insert(expected.end(), dispose.begin(), dispose.end());  // lineStarts
  expected.insert(expected.end(), dispose.begin(), dispose.end());  // lineClosed
  creation("MallocTracked 24 4 4");                                 // edges: three 8-byte edges
  EXPECT_THAT(trace, ElementsAreArray(expected));
}

// An empty list still reports one open shape, so the scratch arrays need one slot even with zero
// lines: 4 bytes for the start and 1 for the closed flag. The edges still get an allocation call,
// for 0 bytes.
TEST(LineListToEdges, EmptyListStillMakesOneSlotScratchArrays) {
  HostArray<int32_t> lines;
  EdgeModel model;
  const std::vector<std::string> trace = TraceOf([&] { model = LineListToEdges(lines); });
  std::vector<std::string> mallocs;
  for (const std::string& entry : trace) {
    // rfind with position 0 can match just at the beginning, which makes this a prefix test.
    if (entry.rfind("MallocTracked", 0) == 0) mallocs.push_back(entry);
  }
  EXPECT_THAT(mallocs,
              ElementsAre("MallocTracked 4 4 4", "MallocTracked 1 1 4", "MallocTracked 4 4 4",
                          "MallocTracked 1 1 4", "MallocTracked 0 4 4"));
  EXPECT_EQ(model.edges.size(), 0);
}

TEST(LineListToEdges, LeavesOnlyTheCallersArraysAlive) {
  Host& host = Host::Instance();
  HostArray<int32_t> lines({0, 1, 1, 2, 2, 0, 5, 6});
  // Taken after the input array exists, so its block is part of the baseline and the differences
  // below come from the call.
  const int64_t before = host.Stats().liveBlocks;
  {
    EdgeModel model;
    const std::vector<std::string> trace = TraceOf([&] { model = LineListToEdges(lines); });
    // Five arrays are created and the two scratch ones are released, which leaves the three
    // outputs.
    EXPECT_EQ(host.Stats().liveBlocks, before + 3);
    // Adding the comparison result counts matching entries. The trace ends while the model is
    // still in scope, so the handles of the outputs show as created but not released.
    int created = 0, released = 0;
    for (const std::string& entry : trace) {
      created += entry == "Create_Injected";
      released += entry == "Release_Injected";
    }
    EXPECT_EQ(created - released, 3) << "live handles: the three outputs only";
  }
  EXPECT_EQ(host.Stats().liveBlocks, before);
}

TEST(LineListToEdges, CreationFailures) {
  Host& host = Host::Instance();
  HostArray<int32_t> lines({0, 1, 1, 2});
  const int64_t before = host.Stats().liveBlocks;
  {
    HandlesPatched patched;
    std::vector<std::string> trace;
    EXPECT_ABORT(trace = TraceOf([&] { LineListToEdges(lines); }),
                 "System.InvalidOperationException", "Jobs can only create Temp memory");
    // The first scratch array fails at once, before its null test or the second array.
    HandlesPatched again;
    // The abort is caught inside the traced lambda so that TraceOf can return the calls made up to
    // the failure. Two lines need 2 * 4 = 8 bytes for the first scratch array.
    trace = TraceOf([&] { AbortOf([&] { LineListToEdges(lines); }); });
    EXPECT_THAT(trace,
                ElementsAre("MallocTracked 8 4 4", "Create_Injected", "get_AreHandlesPatched"));
  }
  // A null block for any of the five arrays, in creation order: the two scratch arrays,
  // shapeStarts, shapeClosed, and the edges, which are refused rather than written through.
  for (int32_t successes = 0; successes < 5; ++successes) {
    SCOPED_TRACE(successes);
    FailingAllocation failing(successes);
    EXPECT_ABORT(LineListToEdges(lines), "System.ArgumentNullException", "destination");
  }
  EXPECT_EQ(host.Stats().liveBlocks, before) << "the host reclaims what a failed call left";
  EXPECT_EQ(Host::FrameHead(), nullptr);

  // An empty edge list needs no block.
  HostArray<int32_t> empty;
  // Four allocations succeed, so the null block falls on the edges, the fifth array. With zero
  // edges nothing is copied into it, and the call succeeds where the two-line input above aborts.
  FailingAllocation failing(4);
  EdgeModel model = LineListToEdges(empty);
  EXPECT_EQ(model.edges.size(), 0);
}

// ---- FlipOutlineWinding ----------------------------------------------------------------------

struct FlipCase {
  // One row of the flip table. A start is an edge number, and its shape runs up to the next start,
  // or to the end of the edges when a -1 or the end of the list follows.
  const char* name;
  std::vector<int32_t> starts;
  std::vector<OutlineEdge> edges;
  std::vector<OutlineEdge> flipped;
};

// Flipping reverses the order of a shape's edges and swaps the ends of each edge. In the triangle
// (0, 1), (1, 2), (2, 0) the last edge becomes (0, 2) and moves first, while the middle one stays
// in place as (2, 1).
TEST(FlipOutlineWinding, ReversesEveryShapeInPlace) {
  const std::vector<OutlineEdge> five = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}};
  // Edges before the first start belong to no shape and stay as they are. With starts {1, 1} edge
  // 0 is untouched, the first shape is empty, and the second covers edges 1 and 2, which become
  // (5, 4), (3, 2). A leading -1 leaves the whole array unchanged.
  const FlipCase cases[] = {
      {"no shapes", {}, {{0, 1}, {1, 2}}, {{0, 1}, {1, 2}}},
      {"closed triangle", {0}, {{0, 1}, {1, 2}, {2, 0}}, {{0, 2}, {2, 1}, {1, 0}}},
      {"open chain", {0}, {{0, 1}, {1, 2}}, {{2, 1}, {1, 0}}},
      {"one-edge shapes", {0, 1}, {{0, 1}, {5, 6}}, {{1, 0}, {6, 5}}},
      {"a shape of no edges", {1, 1}, {{0, 1}, {2, 3}, {4, 5}}, {{0, 1}, {5, 4}, {3, 2}}},
      {"-1 ends the list and the shape before it runs to the end",
       {0, 2, -1},
       five,
       {{2, 1}, {1, 0}, {5, 4}, {4, 3}, {3, 2}}},
      {"a leading -1", {-1, 0}, five, five},
      {"an even shape", {0}, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, {{0, 3}, {3, 2}, {2, 1}, {1, 0}}},
  };
  for (const FlipCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostArray<int32_t> starts(c.starts);
    HostArray<OutlineEdge> edges(c.edges);
    FlipOutlineWinding(starts, edges);
    EXPECT_THAT(edges.data(), ElementsAreArray(c.flipped));
    // The starts are input only, including any -1 among them.
    EXPECT_THAT(starts.data(), ElementsAreArray(c.starts));
  }
}

TEST(FlipOutlineWinding, EntriesAfterTheTerminatorAreNeverRead) {
  // Checked access would refuse index 3: the -1 at index 2 ends the list first.
  HostArray<int32_t> starts({0, 2, -1, 1});
  starts.Restrict(0, 2);
  HostArray<OutlineEdge> edges({{0, 1}, {1, 0}, {5, 6}});
  FlipOutlineWinding(starts, edges);
  // The two-edge loop (0, 1), (1, 0) flips into itself, so the visible change is the last edge,
  // the shape that starts at 2 and ends at the terminator.
  EXPECT_THAT(edges.data(), ElementsAre(OutlineEdge{0, 1}, OutlineEdge{1, 0}, OutlineEdge{6, 5}));
}

TEST(FlipOutlineWinding, IsItsOwnInverse) {
  // The fixed seed and plain modulo give the same edges on every run and every standard library,
  // which a distribution class would not promise.
  std::mt19937 random(7);
  std::vector<OutlineEdge> original(200);
  for (auto& edge : original) edge = {int32_t(random() % 50), int32_t(random() % 50)};
  // The starts mix shape sizes: three edges, none (3 to 3), one (3 to 4), long runs, and a last
  // shape from 150 to the end at 200.
  HostArray<int32_t> starts({0, 3, 3, 4, 77, 150, -1});
  HostArray<OutlineEdge> edges(original);
  FlipOutlineWinding(starts, edges);
  // Without this check a flip that did nothing would pass the comparison below.
  EXPECT_NE(edges.data()[0], original[0]);
  FlipOutlineWinding(starts, edges);
  EXPECT_THAT(edges.data(), ElementsAreArray(original));
}

TEST(FlipOutlineWinding, CheckedAccessFailures) {
  const std::vector<OutlineEdge> five = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}};
  {
    // The second read of the first pair is outside: nothing written yet.
    HostArray<int32_t> starts({0, 7});
    HostArray<OutlineEdge> edges(five);
    EXPECT_ABORT(FlipOutlineWinding(starts, edges), kIndexType,
                 "Index 6 is out of range of '5' Length.");
    EXPECT_THAT(edges.data(), ElementsAreArray(five));
  }
  {
    // Shapes already processed stay flipped.
    HostArray<int32_t> starts({0, 2, 9});
    HostArray<OutlineEdge> edges(five);
    EXPECT_ABORT(FlipOutlineWinding(starts, edges), kIndexType,
                 "Index 8 is out of range of '5' Length.");
    EXPECT_THAT(edges.data(),
                ElementsAre(OutlineEdge{2, 1}, OutlineEdge{1, 0}, five[2], five[3], five[4]));
  }
  {
    // A start past the end: the odd middle edge of a negative count is read.
    HostArray<int32_t> starts({6});
    HostArray<OutlineEdge> edges(five);
    EXPECT_ABORT(FlipOutlineWinding(starts, edges), kIndexType,
                 "Index 5 is out of range of '5' Length.");
  }
  {
    // ShapeStarts read outside its own admitted range.
    HostArray<int32_t> starts({0, 2, 4});
    // Only index 1 is admitted, so reading the first start at index 0 fails even though it lies
    // within the length. This happens before any edge is touched.
    starts.Restrict(1, 1);
    HostArray<OutlineEdge> edges(five);
    EXPECT_ABORT(FlipOutlineWinding(starts, edges), kIndexType, kRestricted);
    EXPECT_THAT(edges.data(), ElementsAreArray(five));
  }
  {
    HostArray<int32_t> starts({0});
    HostArray<OutlineEdge> edges(five);
    Host::DenyRead(edges.handle());
    EXPECT_ABORT(FlipOutlineWinding(starts, edges), "System.InvalidOperationException",
                 "The host's safety system does not allow reading this NativeArray");
    // Each denial is lifted before the next one is set; otherwise the earlier refusal would hide
    // the later. With writing denied the reads pass first, and the abort comes before the first
    // edge changes.
    Host::DenyRead(edges.handle(), false);
    Host::DenyWrite(edges.handle());
    EXPECT_ABORT(FlipOutlineWinding(starts, edges), "System.InvalidOperationException",
                 "The host's safety system does not allow writing this NativeArray");
    EXPECT_THAT(edges.data(), ElementsAreArray(five));
    Host::DenyWrite(edges.handle(), false);
    Host::DenyRead(starts.handle());
    EXPECT_ABORT(FlipOutlineWinding(starts, edges), "System.InvalidOperationException",
                 "The host's safety system does not allow reading this NativeArray");
  }
  EXPECT_EQ(Host::FrameHead(), nullptr);
}

TEST(FlipOutlineWinding, CallsTheHostOnlyForAFailedVersionCheck) {
  HostArray<int32_t> starts({0});
  HostArray<OutlineEdge> edges({{0, 1}, {1, 2}, {2, 0}});
  // A successful flip makes no host call at all, as it allocates nothing and its version checks
  // pass without the host. A host call is made when a check fails, as the next trace shows.
  EXPECT_THAT(TraceOf([&] { FlipOutlineWinding(starts, edges); }), ElementsAre());
  Host::DenyWrite(edges.handle());
  const auto trace = TraceOf([&] { AbortOf([&] { FlipOutlineWinding(starts, edges); }); });
  EXPECT_THAT(trace, ElementsAre("CheckWriteAndThrowNoEarlyOut_Injected"));
  Host::DenyWrite(edges.handle(), false);
}

// ---- ScanVertexSharing -----------------------------------------------------------------------

struct ShareCase {
  // One row of the sharing table. useCount is the number of edges starting at the vertex, or 1 if
  // edges merely end there, or 0 if unused. firstSlot is the running total of the earlier counts,
  // with -1 for an unused vertex.
  const char* name;
  std::vector<OutlineEdge> edges;
  int32_t vertexCount;
  std::vector<int32_t> useCount;
  std::vector<int32_t> firstSlot;
  int32_t slotCount;
  bool anyShared;
};

// For edges (0, 1), (0, 2) and four vertices, vertex 0 starts two edges and takes slots 0 and 1,
// vertices 1 and 2 are merely reached and take slots 2 and 3, and vertex 3 gets none. The total is
// 4, and the count of 2 sets anyShared.
TEST(ScanVertexSharing, PlansTheCopies) {
  // Arrivals never add up: a vertex that three edges end at keeps a count of 1 and is not shared.
  // A self loop counts once, for its start.
  const ShareCase cases[] = {
      {"no edges", {}, 3, {0, 0, 0}, {-1, -1, -1}, 0, false},
      {"closed loop", {{0, 1}, {1, 2}, {2, 0}}, 3, {1, 1, 1}, {0, 1, 2}, 3, false},
      {"open chain", {{0, 1}, {1, 2}}, 3, {1, 1, 1}, {0, 1, 2}, 3, false},
      {"a vertex that starts two edges", {{0, 1}, {0, 2}}, 4, {2, 1, 1, 0}, {0, 2, 3, -1}, 4, true},
      {"a vertex reached three times",
       {{0, 3}, {1, 3}, {2, 3}},
       4,
       {1, 1, 1, 1},
       {0, 1, 2, 3},
       4,
       false},
      {"an unused vertex in the middle", {{0, 2}, {2, 0}}, 3, {1, 0, 1}, {0, -1, 1}, 2, false},
      {"a self loop", {{1, 1}}, 2, {0, 1}, {-1, 0}, 1, false},
      {"three edges leave one vertex",
       {{2, 0}, {2, 1}, {2, 3}},
       4,
       {1, 1, 3, 1},
       {0, 1, 2, 5},
       6,
       true},
      {"no vertices", {}, 0, {}, {}, 0, false},
  };
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostArray<OutlineEdge> edges(c.edges);
    VertexSharing plan = ScanVertexSharing(edges, c.vertexCount);
    EXPECT_EQ(plan.anyShared, c.anyShared);
    EXPECT_EQ(plan.slotCount, c.slotCount);
    // The plan has one entry per vertex, not per used vertex, so it can be indexed by vertex
    // number.
    ExpectFullRecord(plan.shares.record(), c.vertexCount);
    std::vector<int32_t> useCount, firstSlot;
    for (const VertexShare& share : plan.shares.span()) {
      useCount.push_back(share.useCount);
      firstSlot.push_back(share.firstSlot);
      EXPECT_EQ(share.reserved0, 0);
      EXPECT_EQ(share.reserved1, 0);
    }
    EXPECT_THAT(useCount, ElementsAreArray(c.useCount));
    EXPECT_THAT(firstSlot, ElementsAreArray(c.firstSlot));
  }
}

TEST(ScanVertexSharing, SlotRangesTileTheCopies) {
  std::mt19937 random(11);
  std::vector<OutlineEdge> list(5000);
  for (auto& edge : list) edge = {int32_t(random() % 3000), int32_t(random() % 3000)};
  HostArray<OutlineEdge> edges(list);
  VertexSharing plan = ScanVertexSharing(edges, 3000);
  std::vector<int32_t> starts(3000, 0), ends(3000, 0);
  // Both ends are tallied independently of the library, so the expected plan below does not rest
  // on its result.
  for (const OutlineEdge& edge : list) starts[edge.start]++, ends[edge.end]++;
  int32_t next = 0, reachedOnly = 0;
  for (int32_t v = 0; v < 3000; ++v) {
    const VertexShare& share = plan.shares.span()[v];
    const int32_t expected = starts[v] > 0 ? starts[v] : (ends[v] > 0 ? 1 : 0);
    reachedOnly += starts[v] == 0 && ends[v] > 0;
    ASSERT_EQ(share.useCount, expected) << v;
    // next is the sum of the counts so far. Comparing it with firstSlot shows that the ranges
    // follow each other in vertex order with no gap or overlap.
    ASSERT_EQ(share.firstSlot, expected > 0 ? next : -1) << v;
    next += expected;
  }
  EXPECT_EQ(plan.slotCount, next);
  // Each edge contributes one start, so 5000 edges give 5000 slots, plus one for every vertex that
  // is reached but starts nothing.
  EXPECT_EQ(plan.slotCount, 5000 + reachedOnly);
  // This holds for any seed: 5000 starts spread over 3000 vertices must give some vertex at least
  // two.
  EXPECT_TRUE(plan.anyShared);
}

TEST(ScanVertexSharing, Failures) {
  Host& host = Host::Instance();
  const int64_t before = host.Stats().liveBlocks;
  HostArray<OutlineEdge> edges({{0, 1}, {1, 2}});
  // The odd starting values 7 and 99, and the 0x5A fill of the record, make it visible which
  // outputs a failed call wrote.
  uint8_t anyShared = 7;
  int32_t slotCount = 99;
  NativeArray shares;
  std::memset(&shares, 0x5A, sizeof(shares));
  const NativeArray untouched = shares;
  auto scan = [&](int32_t vertexCount) {
    host.exports().scanVertexSharing(nullptr, edges.get(), vertexCount, &anyShared, &slotCount,
                                     &shares);
  };
  // The outputs are written before the count is refused; the record is left alone.
  EXPECT_ABORT(scan(-1), "System.ArgumentOutOfRangeException", "lengthLength must be >= 0");
  EXPECT_EQ(anyShared, 0);
  EXPECT_EQ(slotCount, 0);
  EXPECT_EQ(std::memcmp(&shares, &untouched, sizeof(shares)), 0);
  {
    HandlesPatched patched;
    EXPECT_ABORT(scan(3), "System.InvalidOperationException", "Jobs can only create Temp memory");
  }
  {
    // One write-version check on the edges, after the creation.
    Host::DenyWrite(edges.handle());
    std::vector<std::string> trace = TraceOf([&] { AbortOf([&] { scan(3); }); });
    // The 48 bytes are three vertices at 16 bytes each. The array is created before the edges are
    // checked, so a refused write still leaves a block for the host to reclaim; the block count at
    // the end covers it.
    EXPECT_THAT(trace,
                ElementsAre("MallocTracked 48 4 4", "Create_Injected", "get_AreHandlesPatched",
                            "CheckWriteAndThrowNoEarlyOut_Injected"));
    // The traced run above discards the abort, so the call is repeated to check its type and text.
    EXPECT_ABORT(scan(3), "System.InvalidOperationException",
                 "The host's safety system does not allow writing this NativeArray");
    Host::DenyWrite(edges.handle(), false);
  }
  EXPECT_EQ(host.Stats().liveBlocks, before);
  EXPECT_EQ(Host::FrameHead(), nullptr);
}

// All starts are counted before any end is looked at. In the case with INT_MIN, vertex 0 has been
// counted twice when the third start fails, so slotCount is 2 and anyShared is 1; the ends 1 and 2
// have not been added yet.
TEST(ScanVertexSharing, EdgeIndexOutsideTheVerticesFailsAsACheckedAccess) {
  struct Case {
    std::vector<OutlineEdge> edges;
    int32_t vertexCount;
    const char* message;
    int32_t slotCount;  // what the outputs hold when the failure comes
    uint8_t anyShared;
  };
  // In the first case both starts are counted, giving 2, and then the end 5 fails. In the last,
  // three starts give 3 before the end 3 fails. An index equal to the vertex count is already
  // outside.
  const Case cases[] = {
      {{{0, 1}, {1, 5}}, 3, "Index 5 is out of range of '3' Length.", 2, 0},
      {{{-1, 0}}, 2, "Index -1 is out of range of '2' Length.", 0, 0},
      {{{0, 0}}, 0, "Index 0 is out of range of '0' Length.", 0, 0},
      {{{0, 1}, {0, 2}, {INT_MIN, 0}}, 3, "Index -2147483648 is out of range of '3' Length.", 2, 1},
      {{{0, 1}, {1, 0}, {2, 3}}, 3, "Index 3 is out of range of '3' Length.", 3, 0},
  };
  Host& host = Host::Instance();
  const int64_t before = host.Stats().liveBlocks;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    HostArray<OutlineEdge> edges(c.edges);
    uint8_t anyShared = 9;
    int32_t slotCount = 99;
    NativeArray shares{};
    // The export is called directly because the test needs the output variables after the abort,
    // when a wrapper would have returned nothing.
    EXPECT_ABORT(host.exports().scanVertexSharing(nullptr, edges.get(), c.vertexCount, &anyShared,
                                                  &slotCount, &shares),
                 kIndexType, c.message);
    EXPECT_EQ(slotCount, c.slotCount);
    EXPECT_EQ(anyShared, c.anyShared);
  }
  // The edges of each case are gone by now, so a return to the baseline shows that the share
  // arrays of the failed calls were reclaimed too.
  EXPECT_EQ(host.Stats().liveBlocks, before);
}

TEST(ScanVertexSharing, LeavesOnlyThePlanAlive) {
  Host& host = Host::Instance();
  HostArray<OutlineEdge> edges({{0, 1}, {1, 2}, {2, 0}});
  const int64_t before = host.Stats().liveBlocks;
  {
    VertexSharing plan = ScanVertexSharing(edges, 3);
    // The scan keeps no scratch array; the one extra block is the share array, released with the
    // plan at the end of this scope.
    EXPECT_EQ(host.Stats().liveBlocks, before + 1);
  }
  EXPECT_EQ(host.Stats().liveBlocks, before);
}

}  // namespace
