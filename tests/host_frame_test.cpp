// The call frame and the abort path through the real library, as a host sees them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "outline2d/fill.h"
#include "outline2d/host.h"

using namespace outline2d::host;

namespace {

struct BoundsCase {
  std::vector<Vertex3> vertices;
  OutlineBounds expected;
};

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

TEST(MeasureBounds, Cases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const BoundsCase cases[] = {
      {{}, {0, 0, 0, 0, 0, 0}},
      {{{3, -2, 9}}, {3, -2, 0, 0, 0, 0}},
      {{{0, 0, 5}, {4, 2, -7}}, {2, 1, 0, 2, 1, 0}},
      {{{-1, -3, 0}, {5, 7, 0}, {2, 2, 0}}, {2, 2, 0, 3, 5, 0}},
      // A NaN drops what was gathered before it; the next value starts afresh.
      {{{100, 100, 0}, {nan, 1, 0}, {2, 3, 0}}, {2, 50.5f, 0, 0, 49.5f, 0}},
  };
  for (const BoundsCase& c : cases) {
    HostArray<Vertex3> vertices(c.vertices);
    const OutlineBounds b = MeasureBounds(vertices);
    EXPECT_EQ(Bits(b.centerX), Bits(c.expected.centerX));
    EXPECT_EQ(Bits(b.centerY), Bits(c.expected.centerY));
    EXPECT_EQ(Bits(b.centerZ), Bits(0.0f));
    EXPECT_EQ(Bits(b.extentX), Bits(c.expected.extentX));
    EXPECT_EQ(Bits(b.extentY), Bits(c.expected.extentY));
    EXPECT_EQ(Bits(b.extentZ), Bits(0.0f));
  }
}

TEST(MeasureBounds, NanInTheLastElementAndNegativeZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  HostArray<Vertex3> last({{1, 1, 0}, {nan, 2, 0}});
  OutlineBounds b = MeasureBounds(last);
  EXPECT_TRUE(std::isnan(b.centerX));
  EXPECT_TRUE(std::isnan(b.extentX));
  EXPECT_EQ(b.centerY, 1.5f);

  // A maximum of -0.0 enters as +0.0, so a lone -0.0 gives a +0.0 centre and extent.
  HostArray<Vertex3> zero({{-0.0f, -0.0f, 0}});
  b = MeasureBounds(zero);
  EXPECT_EQ(Bits(b.extentX), Bits(0.0f));
  EXPECT_EQ(Bits(b.centerX), Bits(0.0f));
}

TEST(Frame, HeadSlotIsRestoredAfterCalls) {
  HostArray<Vertex3> vertices({{1, 2, 3}});
  void* before = Host::FrameHead();
  MeasureBounds(vertices);
  MeasureBounds(vertices);
  EXPECT_EQ(Host::FrameHead(), before);
}

// A closed triangle as the fill reads it: three outline vertices and its three edges.
struct TriangleMesh {
  HostArray<outline2d::QuadVertex> vertices{
      {0, 0, 0, -1, 0, 0, 0}, {4, 0, 0, -1, 0, 0, 0}, {0, 4, 0, -1, 0, 0, 0}};
  HostArray<int32_t> indices{0, 1, 2};
  HostArray<OutlineEdge> edges{{0, 1}, {1, 2}, {2, 0}};
};

struct AbortCase {
  const char* where;
  std::function<void(TriangleMesh&)> arrange;
  const char* typeName;
  const char* message;
};

// Failures raised deep inside a routine (in array creation, in a checked access, in a disposal)
// reach the caller with their exact texts, and leave the frame chain and the tracker as they
// were before the call.
TEST(Frame, AbortsFromInsideARoutineReachTheCaller) {
  const AbortCase cases[] = {
      {"CreateArray", [](TriangleMesh&) { Host::SetHandlesPatched(true); },
       "System.InvalidOperationException", "Jobs can only create Temp memory"},
      {"CheckedRead",
       [](TriangleMesh& m) {
         m.edges.data()[2] = {7, 0};
       },
       "System.IndexOutOfRangeException", "Index 7 is out of range of '3' Length."},
      {"DisposeArray", [](TriangleMesh&) { Host::MoveVersionOnAtNextDisposal(); },
       "System.ObjectDisposedException",
       "The NativeArray has been disposed, it is not allowed to access it"},
  };
  for (const AbortCase& c : cases) {
    TriangleMesh mesh;
    c.arrange(mesh);
    const int64_t liveBefore = Host::Instance().Stats().liveBlocks;
    void* headBefore = Host::FrameHead();
    try {
      FillInterior(mesh.vertices, mesh.indices, mesh.edges);
      ADD_FAILURE() << c.where << ": the call returned";
    } catch (const AbortError& e) {
      EXPECT_EQ(e.typeName(), c.typeName) << c.where;
      EXPECT_EQ(e.message(), c.message) << c.where;
    }
    Host::SetHandlesPatched(false);
    EXPECT_EQ(Host::FrameHead(), headBefore) << c.where;
    EXPECT_EQ(Host::Instance().Stats().liveBlocks, liveBefore) << c.where;
  }
}

TEST(Frame, UnknownHostNameStopsTheProcessNamingIt) {
  void* service = Host::Resolve("Vantor.Example.Missing::Service");
  ASSERT_NE(service, nullptr);
  EXPECT_DEATH(reinterpret_cast<void (*)()>(service)(), "Vantor.Example.Missing::Service");
}

// The host's service of the manifest's slot `slot`, resolved by its name as the library does.
template <typename Fn>
Fn ServiceOf(outline2d::HostService slot) {
  return reinterpret_cast<Fn>(Host::Resolve(outline2d::kHostServiceNames[slot]));
}

TEST(Frame, AbortOutsideACallStopsTheProcess) {
  auto abort = ServiceOf<outline2d::AbortService>(outline2d::kServiceAbort);
  EXPECT_DEATH(abort("System.Exception", "lost"), "System.Exception: lost");
}

TEST(Frame, HandleBitsAreReportedByTheHost) {
  // Host-side checks: a denied access is reported through the same path as a library abort.
  Host& host = Host::Instance();
  auto check = ServiceOf<outline2d::HandleService>(outline2d::kServiceCheckRead);
  AtomicSafetyHandle handle = Host::NewHandle();
  Host::DenyRead(handle);
  try {
    host.Invoke([&] { check(&handle); });
    FAIL() << "a denied read must not return";
  } catch (const AbortError& e) {
    EXPECT_EQ(e.typeName(), "System.InvalidOperationException");
  }
  Host::DenyRead(handle, false);
  EXPECT_NO_THROW(host.Invoke([&] { check(&handle); }));
  Host::MarkDisposed(handle);
  try {
    host.Invoke([&] { check(&handle); });
    FAIL() << "a stale handle must not pass";
  } catch (const AbortError& e) {
    EXPECT_EQ(e.typeName(), "System.ObjectDisposedException");
  }
  Host::ReleaseHandle(handle);
}

// The services a library call uses to make and drop an array, resolved by name.
struct ArrayServices {
  outline2d::MallocTrackedService malloc =
      ServiceOf<outline2d::MallocTrackedService>(outline2d::kServiceMallocTracked);
  outline2d::FreeTrackedService free =
      ServiceOf<outline2d::FreeTrackedService>(outline2d::kServiceFreeTracked);
  outline2d::HandleService create =
      ServiceOf<outline2d::HandleService>(outline2d::kServiceCreateHandle);
  outline2d::HandleService release =
      ServiceOf<outline2d::HandleService>(outline2d::kServiceReleaseHandle);
  outline2d::AbortService abort = ServiceOf<outline2d::AbortService>(outline2d::kServiceAbort);
};

// Live safety handles, as the last line of the leak report counts them.
long long LiveHandles() {
  const std::string report = Host::Instance().LeakReport();
  return std::stoll(report.substr(report.rfind('\n') + 1));
}

// One failed call after an earlier one that returned a block and a handle. The failed call drops
// one array itself, so that its block and handle may be reused inside it, and takes a handle of
// the host's own. Only the failed call's blocks and handles may go. Returns what went wrong.
std::string FailOneCall(const ArrayServices& s) {
  Host& host = Host::Instance();
  const int64_t liveBefore = Host::ThreadLiveBytes();
  void* kept = nullptr;
  AtomicSafetyHandle keptHandle{};
  host.Invoke([&] {
    kept = s.malloc(24, 4, 4, 0, 0);
    s.create(&keptHandle);
  });
  AtomicSafetyHandle hostHandle{};
  try {
    host.Invoke([&] {
      hostHandle = Host::NewHandle();
      AtomicSafetyHandle dropped{};
      void* block = s.malloc(16, 4, 4, 0, 0);
      s.create(&dropped);
      s.release(&dropped);
      s.free(block, 4);
      for (int i = 0; i < 3; ++i) {
        AtomicSafetyHandle left{};
        s.malloc(32 + 16 * i, 4, 4, 0, 0);
        s.create(&left);
      }
      s.abort("System.Exception", "failed on purpose");
    });
    return "the call returned";
  } catch (const AbortError&) {
  }
  std::string failures;
  if (Host::ThreadLiveBytes() != liveBefore + 24) failures += " blocks not reclaimed;";
  if (*keptHandle.node != keptHandle.version) failures += " an earlier call's handle released;";
  if (*hostHandle.node != hostHandle.version) failures += " the host's handle released;";
  Host::ReleaseHandle(hostHandle);
  s.release(&keptHandle);
  s.free(kept, 4);
  return failures;
}

TEST(Frame, ConcurrentAbortsReclaimOnlyWhatTheFailedCallTook) {
  const ArrayServices services;
  const long long handlesBefore = LiveHandles();
  const int64_t blocksBefore = Host::Instance().Stats().liveBlocks;
  EXPECT_EQ(FailOneCall(services), "");
  EXPECT_EQ(LiveHandles(), handlesBefore);

  std::vector<std::string> failures(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300 && failures[t].empty(); ++i) failures[t] = FailOneCall(services);
    });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(LiveHandles(), handlesBefore);
  EXPECT_EQ(Host::Instance().Stats().liveBlocks, blocksBefore);
}

// Results made on several threads and disposed on another one.
TEST(Frame, ConcurrentResultsMayBeDisposedOnAnotherThread) {
  Host& host = Host::Instance();
  HostArray<int32_t> lines{0, 1, 1, 2, 2, 0};
  const NativeArray* linesRecord = lines.get();  // built once, before the threads share it
  const int64_t blocksBefore = host.Stats().liveBlocks;
  std::vector<ResultArray<OutlineEdge>> edges(8);
  std::vector<ResultArray<int32_t>> starts(edges.size());
  std::vector<ResultArray<uint8_t>> closed(edges.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < edges.size(); ++t) {
    threads.emplace_back([&, t] {
      host.Invoke([&] {
        host.exports().lineListToEdges(linesRecord, edges[t].out(), starts[t].out(),
                                       closed[t].out());
      });
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(host.Stats().liveBlocks, blocksBefore + 3 * static_cast<int64_t>(edges.size()));
  for (size_t t = 0; t < edges.size(); ++t) {
    EXPECT_EQ(edges[t].size(), 3);
    edges[t].reset();
    starts[t].reset();
    closed[t].reset();
  }
  EXPECT_EQ(host.Stats().liveBlocks, blocksBefore);
}

TEST(Frame, ConcurrentCallsKeepTheirOwnFrameChains) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      HostArray<Vertex3> vertices({{float(t), 0, 0}, {float(t) + 2, 4, 0}});
      for (int i = 0; i < 2000; ++i) {
        const OutlineBounds b = MeasureBounds(vertices);
        if (b.centerX != float(t) + 1 || b.extentY != 2 || Host::FrameHead() != nullptr) {
          failures++;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
