// Progress on standard error for runs long enough to want it: a line that names the input, the
// stage and how far it is, rewritten in place. Shown only when standard error is a terminal,
// only once a run has taken a second, and never with --quiet.
#pragma once

#include <chrono>
#include <string>

namespace outline2d::tool {

class Progress {
 public:
  Progress(std::string file, bool enabled);
  ~Progress();  // clears the line it wrote
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `stage` has done `done` of `total` steps.
  void update(const std::string& stage, size_t done, size_t total);

 private:
  std::string file_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace outline2d::tool
