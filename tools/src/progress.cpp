/*
 * Draws one status line on a terminal, limits how often it is redrawn, and erases it when the
 * object is destroyed.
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
    : file_(std::move(file)),
      enabled_(enabled && isatty(STDERR_FILENO) != 0),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

Progress::~Progress() {
  if (shown_) std::fprintf(stderr, "\r\033[K");
}

void Progress::update(const std::string& stage, size_t done, size_t total) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first line is held back only by the quiet second, later ones also by the interval. A
  // finished stage (done == total) skips the interval, so its 100 % is not lost.
  if (now - start_ < kQuietFor || (shown_ && now - last_ < kEvery && done < total)) return;
  last_ = now;
  shown_ = true;
  // A stage without steps counts as complete, which also avoids dividing by zero; 1 of 3 shows as
  // 33.
  const int percent = total == 0 ? 100 : static_cast<int>(100.0 * done / total);
  std::fprintf(stderr, "\r\033[Koutline2d: %s: %s %d %%", file_.c_str(), stage.c_str(), percent);
  std::fflush(stderr);
}

}  // namespace outline2d::tool
