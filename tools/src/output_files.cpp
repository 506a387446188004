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
  // The umask can be read only by setting it, so it is set to 0 and put straight back. A mask of
  // 022 gives mode 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Where writing `path` lands: past any symbolic links, so that a link stays a link and its
// target is what is written. A dangling link names the file to create.
fs::path Destination(const std::string& path) {
  fs::path at(path);
  for (int links = 0; links < 40; ++links) {
    struct stat status {};
    if (lstat(at.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return at;
    std::error_code error;
    const fs::path target = fs::read_symlink(at, error);
    if (error) Refuse(path, "cannot follow the link: " + error.message());
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  Refuse(path, "too many levels of links");
}

// Writes the content into `fd`; false, with errno telling why, when a write failed (the rest
// of the content is then made but not written).
bool WriteContent(int fd, const Content& content) {
  bool written = true;
  int error = 0;
  content([&](std::string_view piece) {
    if (written && !WriteAll(fd, piece)) {
      written = false;
      error = errno;
    }
  });
  errno = error;
  return written;
}

// Writes the content to a new temporary file in the directory of `target` with `mode`; returns
// its name.
std::string WriteTemporary(const std::string& path, const fs::path& target, const Content& content,
                           mode_t mode) {
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  std::string temporary = (directory / name).string();
  const int fd = mkstemp(temporary.data());
  if (fd < 0) Refuse(path, "cannot write: " + Reason());
  bool written = false;
  try {
    written = WriteContent(fd, content) && fchmod(fd, mode) == 0;
  } catch (...) {
    close(fd);
    std::remove(temporary.c_str());
    throw;
  }
  const std::string reason = Reason();
  if (close(fd) != 0 || !written) {
    std::remove(temporary.c_str());
    Refuse(path, "cannot write: " + reason);
  }
  return temporary;
}

// Writes the content into what `path` names as it is (a device, a pipe), with no temporary
// file.
void WriteThrough(const std::string& path, const fs::path& target, const Content& content) {
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) Refuse(path, "cannot write: " + Reason());
  struct Close {
    int fd;
    ~Close() {
      if (fd >= 0) close(fd);
    }
  } closing{fd};
  const bool written = WriteContent(fd, content);
  const std::string reason = Reason();
  closing.fd = -1;
  if (close(fd) != 0 || !written) Refuse(path, "cannot write: " + reason);
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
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
  add(std::move(path), [bytes = std::move(bytes)](const ByteSink& write) { write(bytes); });
}

void OutputFiles::add(std::string path, Content content) {
  paths_.push_back(std::move(path));
  contents_.push_back(std::move(content));
}

void OutputFiles::commit() {
  // How each output is written: a regular file (or one still to be created) through a
  // temporary file renamed over it, anything else straight into it; standard output last.
  enum class Way { kRename, kThrough, kStandardOutput };
  const size_t count = paths_.size();
  std::vector<Way> ways(count, Way::kRename);
  std::vector<fs::path> targets(count);
  std::vector<mode_t> modes(count, CreationMode());
  for (size_t i = 0; i < count; ++i) {
    if (paths_[i] == "-") {
      ways[i] = Way::kStandardOutput;
      continue;
    }
    targets[i] = Destination(paths_[i]);
    struct stat status {};
    if (stat(targets[i].c_str(), &status) != 0) continue;  // to be created
    if (S_ISDIR(status.st_mode)) Refuse(paths_[i], "is a directory; name an output file");
    if (S_ISREG(status.st_mode)) {
      modes[i] = status.st_mode & 07777;  // a replaced file keeps its mode
    } else {
      ways[i] = Way::kThrough;
    }
  }

  std::vector<std::string> temporaries(count);
  const auto removeTemporaries = [&](size_t from) {
    for (size_t j = from; j < count; ++j) {
      if (!temporaries[j].empty()) std::remove(temporaries[j].c_str());
    }
  };
  try {
    for (size_t i = 0; i < count; ++i) {
      if (ways[i] == Way::kRename) {
        temporaries[i] = WriteTemporary(paths_[i], targets[i], contents_[i], modes[i]);
      }
    }
  } catch (...) {
    removeTemporaries(0);
    throw;
  }
  for (size_t i = 0; i < count; ++i) {
    if (temporaries[i].empty()) continue;
    if (std::rename(temporaries[i].c_str(), targets[i].c_str()) != 0) {
      const std::string reason = Reason();
      removeTemporaries(i);
      Refuse(paths_[i], "cannot write: " + reason);
    }
  }
  for (size_t i = 0; i < count; ++i) {
    if (ways[i] == Way::kThrough) WriteThrough(paths_[i], targets[i], contents_[i]);
  }
  for (size_t i = 0; i < count; ++i) {
    if (ways[i] != Way::kStandardOutput) continue;
    contents_[i]([](std::string_view piece) {
      std::cout.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
    std::cout.flush();
    if (!std::cout) throw RefusedError("-: cannot write to standard output");
  }
}

}  // namespace outline2d::tool
