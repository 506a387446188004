// Where the tool finds liboutline2d.so.
#pragma once

#include <string>

namespace outline2d::tool {

// `option` when given; otherwise the library installed beside the tool (in the library
// directory next to its bin directory, or ../lib in a build tree); empty when none is there,
// which lets the host use its built-in path.
std::string ResolveLibraryPath(const std::string& option);

}  // namespace outline2d::tool
