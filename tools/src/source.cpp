#include "source.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "errors.h"

namespace outline2d::tool {

std::string DisplayName(const std::string& path) {
  return path == "-" ? std::string("standard input") : path;
}

namespace {

std::string ReadStream(std::istream& in) {
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

std::string ReadSource(const std::string& path) {
  const std::string name = DisplayName(path);
  std::string bytes;
  if (path == "-") {
    bytes = ReadStream(std::cin);
  } else {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) Refuse(name, "is a directory, not a file");
    std::ifstream in(path, std::ios::binary);
    if (!in) Refuse(name, std::string("cannot open: ") + std::strerror(errno));
    bytes = ReadStream(in);
    if (in.bad()) Refuse(name, "cannot read the file");
  }
  if (bytes.find_first_not_of(" \t\r\n") == std::string::npos) Refuse(name, "the input is empty");
  return bytes;
}

}  // namespace outline2d::tool
