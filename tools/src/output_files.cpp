#include "output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "errors.h"

namespace outline2d::tool {

namespace fs = std::filesystem;

namespace {

std::string Reason() {
  return std::strerror(errno);
}

// The mode a newly created file gets under the process's umask.
mode_t CreationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Writes `bytes` to a new temporary file in the directory of `path`; returns its name.
std::string WriteTemporary(const std::string& path, const std::string& bytes) {
  std::error_code error;
  if (fs::is_directory(path, error)) Refuse(path, "is a directory; name an output file");
  const fs::path target(path);
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string temporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temporary.data());
  if (fd < 0) Refuse(path, "cannot write: " + Reason());
  const bool written = WriteAll(fd, bytes) && fchmod(fd, CreationMode()) == 0;
  const std::string reason = Reason();
  if (close(fd) != 0 || !written) {
    std::remove(temporary.c_str());
    Refuse(path, "cannot write: " + reason);
  }
  return temporary;
}

}  // namespace

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void OutputFiles::add(std::string path, std::string bytes) {
  paths_.push_back(std::move(path));
  contents_.push_back(std::move(bytes));
}

void OutputFiles::commit() {
  std::vector<std::string> temporaries(paths_.size());
  try {
    for (size_t i = 0; i < paths_.size(); ++i) {
      if (paths_[i] != "-") temporaries[i] = WriteTemporary(paths_[i], contents_[i]);
    }
  } catch (...) {
    for (const std::string& t : temporaries) {
      if (!t.empty()) std::remove(t.c_str());
    }
    throw;
  }
  for (size_t i = 0; i < paths_.size(); ++i) {
    if (temporaries[i].empty()) continue;
    if (std::rename(temporaries[i].c_str(), paths_[i].c_str()) != 0) {
      const std::string reason = Reason();
      for (size_t j = i; j < paths_.size(); ++j) {
        if (!temporaries[j].empty()) std::remove(temporaries[j].c_str());
      }
      Refuse(paths_[i], "cannot write: " + reason);
    }
  }
  // Standard output last, once every file is in place.
  for (size_t i = 0; i < paths_.size(); ++i) {
    if (paths_[i] != "-") continue;
    std::cout.write(contents_[i].data(), static_cast<std::streamsize>(contents_[i].size()));
    std::cout.flush();
    if (!std::cout) throw RefusedError("-: cannot write to standard output");
  }
}

}  // namespace outline2d::tool
