// Progress on standard error for runs long enough to want it: a line that names the input, the
// stage and, where it is known, how far it is, rewritten in place. Shown only when standard
// error is a terminal, only once a run has taken a second, and never with --quiet. A ticker
// thread draws it, so a stage that runs long in one step (a repair, a split) shows while it runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace outline2d::tool {

class Progress {
 public:
  Progress(std::string file, bool enabled);
  ~Progress();  // stops the ticker and clears the line it drew
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // A stage whose length is not known.
  void stage(const std::string& name);
  // `name` has done `done` of `total` steps.
  void update(const std::string& name, size_t done, size_t total);
  // A line of its own (a warning) while the progress line may be showing.
  void print(const std::string& line);

 private:
  void Tick();
  void Draw();  // with the mutex held

  std::string file_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool shown_ = false;
  std::string stage_;
  int percent_ = -1;   // -1: not known
  std::string drawn_;  // the line on the terminal
  std::thread ticker_;
};

}  // namespace outline2d::tool
