// PNG through rsvg-convert, started with an argument vector (no shell), on files the tool
// created itself.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "errors.h"
#include "picture.h"

// POSIX leaves it to the program to declare this variable. RenderPng hands it to the child, which
// so runs with the tool's own environment.
extern char** environ;

namespace outline2d::tool {

namespace {

// Where the temporary files go: TMPDIR when it is set, else /tmp. Checked here, so that a
// TMPDIR naming nothing gives a refusal that says so.
std::string TemporaryDirectory(const std::string& output) {
  const char* named = std::getenv("TMPDIR");
  const bool fromEnvironment = named != nullptr && *named != '\0';
  const std::string directory = fromEnvironment ? named : "/tmp";
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error)) {
    Refuse(output, "cannot render the PNG: the folder for temporary files, " + directory +
                       (fromEnvironment ? " (TMPDIR), " : ", ") + "is not a folder");
  }
  return directory;
}

// A file in the temporary directory that is removed when this goes out of scope.
class TemporaryFile {
 public:
  TemporaryFile(const std::string& directory, const char* suffix, const std::string& output) {
    // mkstemps overwrites the six X's in place, so the pattern has to be a writable string, and
    // the suffix length tells it where they end. Afterwards the string holds the real path.
    std::string pattern = directory + "/outline2d-XXXXXX" + suffix;
    const int fd = mkstemps(pattern.data(), static_cast<int>(std::strlen(suffix)));
    if (fd < 0) {
      Refuse(output,
             "cannot create a temporary file in " + directory + ": " + std::strerror(errno));
    }
    // Only the name is kept. The file stays behind, empty, and is opened again by path.
    close(fd);
    path_ = pattern;
  }
  ~TemporaryFile() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  // Two objects with one path would remove the file while the other still needs it.
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string FirstLine(const std::string& text) {
  // Without a newline, find returns npos and substr takes the whole text.
  const std::string line = text.substr(0, text.find('\n'));
  return line.empty() ? std::string("no message") : line;
}

}  // namespace

std::string RenderPng(const std::string& svg, const std::string& output) {
  const std::string directory = TemporaryDirectory(output);
  TemporaryFile svgFile(directory, ".svg", output), pngFile(directory, ".png", output),
      messages(directory, ".txt", output);
  {
    std::ofstream out(svgFile.path(), std::ios::binary);
    out << svg;
    // Flushing brings out a failed write, such as on a full disk, before the child starts. The
    // block then closes the stream.
    if (!out.flush()) Refuse(output, "cannot write the picture for rsvg-convert");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // No O_CREAT is needed, because the constructor of `messages` has already made the file.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, messages.path().c_str(),
                                   O_WRONLY | O_TRUNC, 0);
  // argv takes writable char pointers, so the arguments are named strings that outlive the spawn
  // call.
  std::string program = "rsvg-convert", format = "--format=png",
              target = "--output=" + pngFile.path();
  std::string source = svgFile.path();
  char* argv[] = {program.data(), format.data(), target.data(), source.data(), nullptr};
  pid_t child = 0;
  // The program is looked up on PATH. Failure comes back as the return value and not in errno,
  // hence strerror(spawned) below.
  const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    Refuse(output, std::string("PNG needs rsvg-convert (Debian package librsvg2-bin): ") +
                       std::strerror(spawned));
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first; a child
  // ended by a signal counts as failed.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Refuse(output, "rsvg-convert failed: " + FirstLine(ReadAll(messages.path())));
  }
  std::string png = ReadAll(pngFile.path());
  // The file was created empty, so an exit status of 0 alone does not show that a picture was
  // written.
  if (png.empty()) Refuse(output, "rsvg-convert wrote no picture");
  return png;
}

}  // namespace outline2d::tool
