// Start-up through the real exports, without the reference host: which host names each
// initialiser resolves and in which order, what kiln.setup_extra does with the abort slot, and
// what the library exports.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAreArray;

// The first column is the key ExpectedNames looks up, the second the routine's own exported symbol
// and the suffix of its two initialisers. The row order is itself checked:
// InitializeRunsEveryExternalsInitialiserInRoutineOrder builds its expected list by walking this
// table from the top.
constexpr const char* kRoutines[10][2] = {
    {"ScanVertexSharing", "988a40d3aa93620eb189303886118f02"},
    {"LineListToEdges", "a6d65874e98f4719cd829230df3e2d32"},
    {"ShrinkOutlines", "c08293264b30953ea71a17b5583decd0"},
    {"FlipOutlineWinding", "579647f853f6ee5654b7a57f6a2705bb"},
    {"BuildQuadVertices", "c0f203d8da3a5c5a2ea74f891c3f77ec"},
    {"TriangleListToEdges", "3bfa5fda442fd5668eedd331d03bfb27"},
    {"MeasureBounds", "42aff6ac0d65367b7d84a9458dd461a7"},
    {"BuildQuadIndices", "2c35c78b2a3680810635a43f22779691"},
    {"FillInterior", "7f134032f58654d1a1e32b15afeb1ca9"},
    {"PairEdgeEndpoints", "843202c908bab7e5d293b945a4d70509"},
};

const std::string kU = "Vantor.Collections.LowLevel.Unsafe.UnsafeUtility::";
const std::string kH = "Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::";
const std::string kJ = "Vantor.Jobs.LowLevel.Unsafe.JobsUtility::";

// What each routine's initialiser must resolve, in resolution order.
std::vector<std::string> ExpectedNames(const std::string& routine) {
  // The sets sort routines by the services they need, and a routine may be in several.
  // MeasureBounds is in none, so its whole list is kiln_abort. FillInterior allocates, writes,
  // disposes and reads, which gives 1 + 5 + 1 + 5 + 1 = 13 names.
  const std::set<std::string> allocating = {"ScanVertexSharing", "LineListToEdges",
                                            "ShrinkOutlines", "TriangleListToEdges",
                                            "FillInterior"};
  const std::set<std::string> disposing = {"LineListToEdges", "ShrinkOutlines",
                                           "TriangleListToEdges", "FillInterior"};
  const std::set<std::string> writing = {"ScanVertexSharing", "ShrinkOutlines",
                                         "FlipOutlineWinding", "TriangleListToEdges",
                                         "FillInterior"};
  const std::set<std::string> reading = {"ShrinkOutlines", "FlipOutlineWinding",
                                         "TriangleListToEdges", "FillInterior"};
  const std::set<std::string> clipping = {"ShrinkOutlines", "TriangleListToEdges"};
  const bool shrink = routine == "ShrinkOutlines";
  std::vector<std::string> names = {"kiln_abort"};
  auto add = [&](bool when, const std::string& name) {
    if (when) names.push_back(name);
  };
  const bool a = allocating.count(routine) != 0, d = disposing.count(routine) != 0;
  // The order of these calls is the expected resolution order, so a new name has to go at its
  // exact place, not beside others of its set. That is why the write check stands between two
  // allocation services.
  add(a, kU + "MallocTracked");
  add(a, kJ + "get_AreHandlesPatched");
  add(writing.count(routine) != 0, kH + "CheckWriteAndThrowNoEarlyOut_Injected");
  add(a, kH + "Create_Injected");
  add(a, kH + "GetTempMemoryHandle_Injected");
  add(a, kH + "SetNestedContainer_Injected");
  add(d, kH + "IsDefaultValue");
  add(d, kU + "FreeTracked");
  add(d, kH + "CheckDeallocateAndThrow_Injected");
  add(d, kH + "IsTempMemoryHandle_Injected");
  add(d, kH + "Release_Injected");
  // For ShrinkOutlines the two ClipperOffset2D names fall between the two Clipper2D ones; for
  // TriangleListToEdges they drop out and the Clipper2D pair is adjacent.
  add(clipping.count(routine) != 0, "VantorEngine.V2D.Clipper2D::Internal_Execute_Cleanup");
  add(shrink, "VantorEngine.V2D.ClipperOffset2D::Internal_Execute");
  add(shrink, "VantorEngine.V2D.ClipperOffset2D::Internal_Execute_Cleanup");
  add(clipping.count(routine) != 0, "VantorEngine.V2D.Clipper2D::Internal_Execute_Injected");
  add(reading.count(routine) != 0, kH + "CheckReadAndThrowNoEarlyOut_Injected");
  return names;
}

// Global because the resolver is a plain function pointer with no context argument. It outlives
// each test, so SetUp empties it.
std::vector<std::string> gResolved;
int gMarker;

void* RecordingResolver(const char* name) {
  gResolved.push_back(name);
  // Every name gets the same non-null address, that of an int and not of a function, so a test
  // must not go on to call a routine that would use a resolved service.
  return &gMarker;
}

// Loads the library for each test and reaches it only through dlsym, by exported name.
class Initialise : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen(OUTLINE2D_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    gResolved.clear();
  }
  void TearDown() override { dlclose(library_); }

  template <typename Fn>
  Fn Export(const std::string& name) {
    // dlsym gives null for a missing name, so callers assert on the result before calling it.
    return reinterpret_cast<Fn>(dlsym(library_, name.c_str()));
  }

  void* library_ = nullptr;
};

TEST_F(Initialise, EachExternalsInitialiserResolvesItsNamesInOrder) {
  for (const auto& [routine, hex] : kRoutines) {
    auto init =
        Export<void (*)(void* (*)(const char*))>(std::string("kiln.initialize.externals.") + hex);
    ASSERT_NE(init, nullptr) << routine;
    // Without this, the names of the routines before would still be in the list and the exact
    // comparison would fail from the second routine on.
    gResolved.clear();
    init(&RecordingResolver);
    EXPECT_THAT(gResolved, ElementsAreArray(ExpectedNames(routine))) << routine;
  }
}

TEST_F(Initialise, InitializeRunsEveryExternalsInitialiserInRoutineOrder) {
  auto initialize = Export<void (*)(void* (*)(const char*))>("kiln.initialize");
  ASSERT_NE(initialize, nullptr);
  initialize(&RecordingResolver);
  std::vector<std::string> expected;
  for (const auto& routine : kRoutines) {
    // Repeats stay in: kiln_abort is expected ten times, once at the head of each routine's names.
    for (const std::string& name : ExpectedNames(routine[0])) expected.push_back(name);
  }
  EXPECT_THAT(gResolved, ElementsAreArray(expected));
}

TEST_F(Initialise, StaticsInitialisersDoNothing) {
  for (const auto& [routine, hex] : kRoutines) {
    auto statics = Export<void (*)()>(std::string("kiln.initialize.statics.") + hex);
    ASSERT_NE(statics, nullptr) << routine;
    for (int i = 0; i < 3; ++i) statics();
  }
  EXPECT_TRUE(gResolved.empty());
}

TEST_F(Initialise, ExportsExactlyTheStartUpNamesAndTheRoutines) {
#ifdef OUTLINE2D_INSTRUMENTED_LIBRARY
  GTEST_SKIP() << "the sanitizer build's library carries the sanitizers' symbols";
#endif
  // Two start-up names plus three for each of the ten routines make 32. Comparing whole sets
  // catches an extra export as well as a missing one.
  std::set<std::string> expected = {"kiln.initialize", "kiln.setup_extra"};
  for (const auto& [routine, hex] : kRoutines) {
    expected.insert(hex);
    expected.insert(std::string("kiln.initialize.externals.") + hex);
    expected.insert(std::string("kiln.initialize.statics.") + hex);
  }
  const std::string command = std::string("nm -D --defined-only ") + OUTLINE2D_LIBRARY;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // nm prints the symbol name last on its line, so the text after the last space is the name;
    // without a space, npos + 1 wraps to 0 and the whole line is kept.
    exported.insert(text.substr(text.rfind(' ') + 1));
  }
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(exported, expected);
}

TEST_F(Initialise, LibraryImportsNothing) {
#ifdef OUTLINE2D_INSTRUMENTED_LIBRARY
  GTEST_SKIP() << "the sanitizer build's library carries the sanitizers' symbols";
#endif
  // grep -c prints 0 but exits with a failure when nothing matches, so the semicolon, unlike &&,
  // still lets the second count run. No needed libraries and no undefined symbols give the two
  // lines "0" and "0".
  const std::string command = std::string("readelf -d ") + OUTLINE2D_LIBRARY +
                              " | grep -c NEEDED; nm -D --undefined-only " + OUTLINE2D_LIBRARY +
                              " | wc -l";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char out[256] = {};
  size_t n = std::fread(out, 1, sizeof out - 1, pipe);
  pclose(pipe);
  EXPECT_EQ(std::string(out, n), "0\n0\n");
}

}  // namespace
