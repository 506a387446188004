/*
 * Keeps a status line on the terminal from a thread of its own. Callers only store the stage and
 * percentage under the mutex, and the ticker reads them at its next turn. Without a ticker nothing
 * is drawn, though print still writes its line.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace outline2d::tool {

namespace {
constexpr std::chrono::milliseconds kQuietFor{1000};  // runs shorter than this show nothing
constexpr std::chrono::milliseconds kEvery{100};      // at most ten updates a second
}  // namespace

Progress::Progress(std::string file, bool enabled)
    : file_(std::move(file)), start_(std::chrono::steady_clock::now()) {
  // Started in the body, when every member the thread uses has been initialized.
  if (enabled && isatty(STDERR_FILENO) != 0) ticker_ = std::thread([this] { Tick(); });
}

Progress::~Progress() {
  if (!ticker_.joinable()) return;
  {
    // Setting the flag under the mutex keeps the ticker from missing the wake between its test and
    // its wait.
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  ticker_.join();
  if (shown_) std::fprintf(stderr, "\r\033[K");
}

void Progress::stage(const std::string& name) {
  const std::lock_guard lock(mutex_);
  stage_ = name;
  percent_ = -1;
}

void Progress::update(const std::string& name, size_t done, size_t total) {
  const std::lock_guard lock(mutex_);
  stage_ = name;
  // Truncated, so 1 of 3 shows 33.
  percent_ = total == 0 ? 100 : static_cast<int>(100.0 * static_cast<double>(done) / total);
}

void Progress::print(const std::string& line) {
  const std::lock_guard lock(mutex_);
  std::fprintf(stderr, "%s%s\n", shown_ ? "\r\033[K" : "", line.c_str());
  if (shown_) {
    // Draw skips text equal to drawn_, so it is emptied to force a redraw.
    drawn_.clear();
    Draw();
  }
}

void Progress::Tick() {
  std::unique_lock lock(mutex_);
  // The wait releases the mutex, and returns true if the run ends within the quiet time.
  if (wake_.wait_until(lock, start_ + kQuietFor, [this] { return stop_; })) return;
  do {
    Draw();
  } while (!wake_.wait_for(lock, kEvery, [this] { return stop_; }));
}

void Progress::Draw() {
  std::string text = "outline2d: " + file_ + ": " + stage_;
  if (percent_ >= 0) {
    text += ' ';
    text += std::to_string(percent_);
    text += " %";
  }
  if (shown_ && text == drawn_) return;
  shown_ = true;
  std::fprintf(stderr, "\r\033[K%s", text.c_str());
  std::fflush(stderr);
  drawn_ = std::move(text);
}

}  // namespace outline2d::tool
