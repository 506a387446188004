// `cmake --install` of the build tree, then a tiny consumer built against the installed tree
// the two usual ways (find_package and pkg-config), and the installed tool run from its place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tool_data/run_tool.h"

namespace outline2d::tool_test {
namespace {

// A value from the build tree's CMakeCache.txt ("NAME:TYPE=value").
std::string CacheValue(const std::string& name) {
  std::istringstream cache(ReadFile(BuildDirectory() / "CMakeCache.txt"));
  for (std::string line; std::getline(cache, line);) {
    if (line.rfind(name + ":", 0) == 0) return line.substr(line.find('=') + 1);
  }
  return {};
}

TEST(ToolInstall, ConsumersBuildAgainstTheInstalledTreeAndTheInstalledToolRuns) {
  const std::string cmake = CacheValue("CMAKE_COMMAND");
  const std::string compiler = CacheValue("CMAKE_CXX_COMPILER");
  std::string libdir = CacheValue("CMAKE_INSTALL_LIBDIR");
  if (libdir.empty()) libdir = "lib";
  ASSERT_FALSE(cmake.empty());
  ScratchDirectory dir;
  const fs::path prefix = dir / "prefix";

  ProgramRun run = RunProgram(
      cmake, {"--install", BuildDirectory().string(), "--prefix", prefix.string()}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  for (const fs::path& installed :
       {fs::path("include/outline2d/host.h"), fs::path("include/outline2d/fill.h"),
        fs::path("include/outline2d/records/abi/boundary.h"), fs::path("bin/outline2d"),
        fs::path(libdir) / "liboutline2d.so", fs::path(libdir) / "liboutline2d_host.a",
        fs::path(libdir) / "cmake/outline2d/outline2dConfig.cmake",
        fs::path(libdir) / "pkgconfig/outline2d.pc"}) {
    EXPECT_TRUE(fs::exists(prefix / installed)) << installed;
  }

  setenv("PKG_CONFIG_PATH", (prefix / libdir / "pkgconfig").c_str(), 1);
  run = RunProgram(
      cmake,
      {"-S", (SourceDirectory() / "tests/consumer").string(), "-B", (dir / "build").string(),
       "-DCMAKE_PREFIX_PATH=" + prefix.string(), "-DCMAKE_CXX_COMPILER=" + compiler},
      dir.path());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  run = RunProgram(cmake, {"--build", (dir / "build").string()}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  for (const char* consumer : {"consumer_cmake", "consumer_pkgconfig"}) {
    run = RunProgram(dir / "build" / consumer, {}, dir.path());
    EXPECT_EQ(run.status, 0) << consumer << ": " << run.err;
    EXPECT_EQ(run.out, "centre 2 1 extents 2 1\n") << consumer;
  }

  // The installed tool finds the installed library beside it, without --library.
  run = RunProgram(prefix / "bin/outline2d", {"demo", "-o", "demo"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir / "demo/outline2d-demo.json"));
}

}  // namespace
}  // namespace outline2d::tool_test
