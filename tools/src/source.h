// Reading an input file (or standard input) whole.
#pragma once

#include <string>

namespace outline2d::tool {

// The name used in messages for `path` ("standard input" for "-").
std::string DisplayName(const std::string& path);

// The bytes of `path`, or of standard input for "-". Refuses a missing, unreadable or empty
// source.
std::string ReadSource(const std::string& path);

}  // namespace outline2d::tool
