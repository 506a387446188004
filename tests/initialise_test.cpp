// Start-up through the real exports, without the reference host: which host names each
// initialiser resolves and in which order, what kiln.setup_extra does with the abort slot, and
// what the library exports.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "abi/routines.h"

namespace {

using outline2d::kRoutineRows;
using ::testing::ElementsAreArray;

// What a routine's initialiser must resolve, in resolution order: the manifest's services that
// its needs call for, in slot order.
std::vector<std::string> ExpectedNames(const outline2d::RoutineRow& routine) {
  std::vector<std::string> names;
  for (int32_t service = 0; service < outline2d::kHostServiceCount; ++service) {
    // Slots the routine has no need of are skipped, so the list can have gaps but stays in
    // ascending slot order, which the tests compare element by element.
    if (outline2d::InitialiserResolves(routine.needs, service)) {
      names.push_back(outline2d::kHostServiceNames[service]);
    }
  }
  return names;
}

// Global because the resolver is a plain function pointer and can carry no state of its own. Names
// are copied into strings, so they stay readable after the library is unloaded; the log grows
// until a test or SetUp clears it.
std::vector<std::string> gResolved;
// Only its address matters: a non-null answer for whatever name is asked. It is not a function, so
// these tests run initialisers and must not call a routine that would use a resolved service.
int gMarker;

void* RecordingResolver(const char* name) {
  gResolved.push_back(name);
  return &gMarker;
}

// Owns the library handle for one test. Pointers obtained through Export are valid only until
// TearDown unloads the library.
class Initialise : public ::testing::Test {
 protected:
  // Each test loads the library afresh, so that it starts with no host service resolved.
#ifdef _WIN32
  void SetUp() override {
    library_ = LoadLibraryA(OUTLINE2D_LIBRARY);
    ASSERT_NE(library_, nullptr) << "LoadLibrary: error " << GetLastError();
    gResolved.clear();
  }
  void TearDown() override {
    FreeLibrary(library_);
  }

  template <typename Fn>
  Fn Export(const std::string& name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library_, name.c_str())));
  }

  HMODULE library_ = nullptr;
#else
  void SetUp() override {
    library_ = dlopen(OUTLINE2D_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    gResolved.clear();
  }
  void TearDown() override {
    dlclose(library_);
  }

  template <typename Fn>
  Fn Export(const std::string& name) {
    // Gives null when the library has no such symbol, so callers assert on the pointer before
    // calling through it.
    return reinterpret_cast<Fn>(dlsym(library_, name.c_str()));
  }

  void* library_ = nullptr;
#endif
};

TEST_F(Initialise, EachExternalsInitialiserResolvesItsNamesInOrder) {
  for (const outline2d::RoutineRow& routine : kRoutineRows) {
    auto init = Export<void (*)(outline2d::HostResolver)>(
        std::string(OUTLINE2D_EXTERNALS_EXPORT_PREFIX) + routine.exportName);
    ASSERT_NE(init, nullptr) << routine.name;
    // The log accumulates across calls; without this, the second routine would be compared against
    // the first one's names as well.
    gResolved.clear();
    init(&RecordingResolver);
    // Length and order both count, so a missing, extra, repeated or swapped name fails.
    EXPECT_THAT(gResolved, ElementsAreArray(ExpectedNames(routine))) << routine.name;
    // Every routine can fail, so every initialiser resolves the abort first.
    ASSERT_FALSE(gResolved.empty()) << routine.name;
    EXPECT_EQ(gResolved.front(), outline2d::kHostServiceNames[outline2d::kServiceAbort])
        << routine.name;
  }
}

TEST_F(Initialise, InitializeRunsEveryExternalsInitialiserInRoutineOrder) {
  auto initialize = Export<void (*)(outline2d::HostResolver)>(OUTLINE2D_INITIALIZE_EXPORT);
  ASSERT_NE(initialize, nullptr);
  initialize(&RecordingResolver);
  std::vector<std::string> expected;
  for (const outline2d::RoutineRow& routine : kRoutineRows) {
    // Repeats are kept: a service needed by two routines is expected twice, once in each routine's
    // run of names.
    for (const std::string& name : ExpectedNames(routine)) expected.push_back(name);
  }
  EXPECT_THAT(gResolved, ElementsAreArray(expected));
}

TEST_F(Initialise, StaticsInitialisersDoNothing) {
  for (const outline2d::RoutineRow& routine : kRoutineRows) {
    auto statics =
        Export<void (*)()>(std::string(OUTLINE2D_STATICS_EXPORT_PREFIX) + routine.exportName);
    ASSERT_NE(statics, nullptr) << routine.name;
    for (int i = 0; i < 3; ++i) statics();
  }
  EXPECT_TRUE(gResolved.empty());
}

TEST_F(Initialise, ExportsExactlyTheStartUpNamesAndTheRoutines) {
#ifdef OUTLINE2D_INSTRUMENTED_LIBRARY
  GTEST_SKIP() << "the sanitizer build's library carries the sanitizers' symbols";
#endif
  // The finished set holds these two names plus three for each routine: the routine itself and its
  // two initialisers.
  std::set<std::string> expected = {OUTLINE2D_INITIALIZE_EXPORT, OUTLINE2D_SETUP_EXTRA_EXPORT};
  for (const outline2d::RoutineRow& routine : kRoutineRows) {
    expected.insert(routine.exportName);
    expected.insert(std::string(OUTLINE2D_EXTERNALS_EXPORT_PREFIX) + routine.exportName);
    expected.insert(std::string(OUTLINE2D_STATICS_EXPORT_PREFIX) + routine.exportName);
  }
  const std::string command = std::string("nm -D --defined-only ") + OUTLINE2D_LIBRARY;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // An nm line reads like "0000000000001139 T name", and the text after the last space is the
    // name. With no space, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole line.
    exported.insert(text.substr(text.rfind(' ') + 1));
  }
  // A non-zero status means the command failed, so its output is not worth comparing.
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(exported, expected);
}

TEST_F(Initialise, LibraryImportsNothing) {
#ifdef OUTLINE2D_INSTRUMENTED_LIBRARY
  GTEST_SKIP() << "the sanitizer build's library carries the sanitizers' symbols";
#endif
  // Prints two counts, one per line: the libraries needed, then the undefined dynamic symbols. The
  // ';' matters because grep -c exits with 1 when it counts 0, the expected case, and '&&' would
  // then skip the second count.
  const std::string command = std::string("readelf -d ") + OUTLINE2D_LIBRARY +
                              " | grep -c NEEDED; nm -D --undefined-only " + OUTLINE2D_LIBRARY +
                              " | wc -l";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char out[256] = {};
  size_t n = std::fread(out, 1, sizeof out - 1, pipe);
  pclose(pipe);
  // One needed library and no undefined symbol would give "1\n0\n" instead.
  EXPECT_EQ(std::string(out, n), "0\n0\n");
}

}  // namespace
