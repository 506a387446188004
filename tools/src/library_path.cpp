/*
 * Finds the shared library by taking the caller's path unchecked or looking relative to the
 * running executable.
 */
#include "library_path.h"

#include <filesystem>

#ifndef OUTLINE2D_LIBDIR_FROM_BINDIR
#define OUTLINE2D_LIBDIR_FROM_BINDIR "../lib"
#endif

namespace outline2d::tool {

namespace fs = std::filesystem;

std::string ResolveLibraryPath(const std::string& option) {
  if (!option.empty()) return option;
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path directory = executable.parent_path();
  for (const fs::path& relative : {fs::path(OUTLINE2D_LIBDIR_FROM_BINDIR), fs::path("../lib")}) {
    // Normalising is textual: "/opt/bin/../lib/liboutline2d.so" becomes
    // "/opt/lib/liboutline2d.so". The configured directory is tried before ../lib.
    const fs::path candidate = (directory / relative / "liboutline2d.so").lexically_normal();
    if (fs::is_regular_file(candidate, error)) return candidate.string();
  }
  return {};
}

}  // namespace outline2d::tool
