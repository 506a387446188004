// The two ways a run of the tool fails: a refusal (bad options, bad or missing input, an output
// that cannot be written; exit status 2) and a failure the library reported through its abort
// path (exit status 1, raised by the host as AbortError).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace outline2d::tool {

enum ExitStatus : int { kExitOk = 0, kExitLibraryFailure = 1, kExitRefused = 2 };

// A refusal. The message is one line and names the file it is about.
class RefusedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws a RefusedError "FILE: WHAT".
[[noreturn]] inline void Refuse(const std::string& file, const std::string& what) {
  throw RefusedError(file + ": " + what);
}

// `text` fit for one line of a terminal: line breaks, other control characters and bytes that
// are not UTF-8 (a message may quote the input it failed on) come out as \xHH.
std::string OneLine(std::string_view text);

// A failure the library raised while running `routine`, with its exception type and message.
class LibraryFailure : public std::runtime_error {
 public:
  LibraryFailure(std::string routine, std::string typeName, std::string message)
      : std::runtime_error(routine + " failed: " + typeName + ": " + message),
        routine_(std::move(routine)),
        typeName_(std::move(typeName)),
        message_(std::move(message)) {}
  // What the failure means in the terms of the input (which part, how large), when the stage
  // knows it; the library's own text is what() and stays for -v.
  std::string context;
  const std::string& routine() const { return routine_; }
  const std::string& typeName() const { return typeName_; }
  const std::string& message() const { return message_; }

 private:
  std::string routine_, typeName_, message_;
};

}  // namespace outline2d::tool
