// Writing the outputs so that no file is left half written: every regular file is first written
// in full to a temporary file beside it, and only once all of them are is each renamed into
// place, keeping the mode of the file it replaces. A symbolic link is followed, so the link
// stays and its target is replaced. What is not a regular file (a device such as /dev/null, a
// pipe) is written into directly, after the files; standard output comes last.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace outline2d::tool {

// Takes the bytes of an output, piece by piece, in order.
using ByteSink = std::function<void(std::string_view)>;
// Makes the bytes of an output and hands them to a sink: an output of many megabytes goes to
// its file through a small buffer, never whole in memory.
using Content = std::function<void(const ByteSink&)>;

// Writes all of `bytes` to `fd`, through short writes and interruptions; false on an error.
bool WriteAll(int fd, std::string_view bytes);

class OutputFiles {
 public:
  // Queues `bytes` for `path` ("-": standard output).
  void add(std::string path, std::string bytes);
  // Queues an output made while it is written, once; what it refers to must outlive commit().
  void add(std::string path, Content content);

  // Writes every queued output. A failure before the renames writes none of them (the
  // temporary files are removed); every failure throws a RefusedError naming the output.
  void commit();

  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::vector<std::string> paths_;
  std::vector<Content> contents_;
};

}  // namespace outline2d::tool
