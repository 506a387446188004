// Writing the outputs so that nothing is written unless the whole run succeeded: every file is
// first written in full to a temporary file beside it, and only then renamed into place.
#pragma once

#include <string>
#include <vector>

namespace outline2d::tool {

// Writes all of `bytes` to `fd`, through short writes and interruptions; false on an error.
bool WriteAll(int fd, const std::string& bytes);

class OutputFiles {
 public:
  // Queues `bytes` for `path` ("-": standard output).
  void add(std::string path, std::string bytes);

  // Writes every queued file, or none: on a failure the temporary files are removed and a
  // RefusedError names the output.
  void commit();

  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::vector<std::string> paths_;
  std::vector<std::string> contents_;
};

}  // namespace outline2d::tool
