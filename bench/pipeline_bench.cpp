// Group 5: the tool's whole pipeline as `outline2d mesh IN.json -o OUT.glb` runs it: read the
// file, RunPipeline with the tool's default options (repair on), write the .glb. On large
// generated outlines at 10^3 to 10^6 points, and on the countries of a world map to weigh the
// library's calls against the pipeline's own work around them.
//
// Every run happens in a process of its own, outline2d_pipeline_run started afresh: the tool
// runs in a fresh process too, and a run that passes the time budget can be stopped there
// without leaving the suite hanging. It times itself and meters its own heap, and sends the
// figures back.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "input_file.h"
#include "output_files.h"
#include "pipeline_inputs.h"
#include "pipeline_run.h"
#include "suite_options.h"

namespace outline2d::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr long kSizes[] = {1000, 10000, 100000, 1000000};
// From this size on a run takes the better part of a second or more: repeating those as often
// as the shorter ones would make the suite minutes longer.
constexpr long kRunOnceFrom = 100000;

// The stages RunPipeline reports that are calls of the library through the host, and those
// that are its own work. A stage in neither list stops the benchmark: the overhead figures
// would silently count it on the wrong side.
constexpr const char* kLibraryStages[] = {
    "LineListToEdges",   "TriangleListToEdges", "ShrinkOutlines", "FlipOutlineWinding",
    "ScanVertexSharing", "edge-quad mesh",      "FillInterior",   "MeasureBounds"};
constexpr const char* kOwnStages[] = {"repair (crossings, near points)", "split into calls",
                                      "resolve (fill rules, strokes)", "clean (even-odd union)"};

bool Listed(const std::string& name, const auto& list) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g s", seconds);
  return text;
}

// The generated inputs and the outputs, in a directory of the suite's own that goes when the
// suite ends (the children leave through _exit and never remove it).
class Scratch {
 public:
  static const fs::path& Directory() {
    static Scratch scratch;
    return scratch.directory_;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }

 private:
  Scratch()
      : directory_(fs::temp_directory_path() /
                   ("outline2d-bench-pipeline-" + std::to_string(getpid()))) {
    fs::create_directories(directory_);
  }
  fs::path directory_;
};

// The input file of a family at a size, written on first use and kept for the repetitions.
std::string GeneratedInput(PipelineFamily family, const std::string& name, long points) {
  const fs::path path = Scratch::Directory() / (name + "-" + std::to_string(points) + ".json");
  if (fs::exists(path)) return path.string();
  const std::string text = PipelineInputText(family, points);
  const fs::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + partial.string());
  }
  fs::rename(partial, path);
  return path.string();
}

std::string CountriesPath() {
  return std::string(OUTLINE2D_FIXTURES_DIR) + "/geo/ne_110m_admin_0_countries.json";
}

struct Outcome {
  enum class Kind { kRan, kOverBudget, kFailed };
  Kind kind = Kind::kFailed;
  PipelineRun run;
  std::string error;
};

Outcome Failed(std::string error) {
  return {Outcome::Kind::kFailed, {}, std::move(error)};
}

Outcome Decode(const std::string& message) {
  Outcome outcome{Outcome::Kind::kRan, {}, {}};
  if (!DecodeRun(message, outcome.run, outcome.error)) return Failed(outcome.error);
  return outcome;
}

// What the child starts, made before the fork: between fork and exec the child only calls
// what is safe there.
struct ChildProgram {
  std::vector<std::string> arguments, environment;
  std::vector<char*> argv, envp;
  ChildProgram(const std::string& inputPath, const std::string& outputPath)
      : arguments{OUTLINE2D_PIPELINE_RUN, inputPath, outputPath} {
    // Bound at start, as the suite's own symbols are: the dynamic linker's first lookups are
    // no part of the pipeline's work.
    environment.push_back("LD_BIND_NOW=1");
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::strncmp(*entry, "LD_BIND_NOW=", 12) != 0) environment.push_back(*entry);
    }
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

// The child: the run started afresh, its report written into `fd`.
[[noreturn]] void RunChild(int fd, const ChildProgram& program) {
  if (dup2(fd, STDOUT_FILENO) < 0) _exit(1);
  if (fd != STDOUT_FILENO) close(fd);
  execve(program.argv[0], program.argv.data(), program.envp.data());
  static const char kFailed[] = "error cannot start " OUTLINE2D_PIPELINE_RUN "\n";
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, kFailed, sizeof kFailed - 1);
  _exit(0);
}

// Runs the pipeline in a child process and waits for its report at most `budget` seconds;
// past that the child is killed.
Outcome RunInChild(const std::string& inputPath, const std::string& outputPath, double budget) {
  int fds[2];
  if (pipe(fds) != 0) return Failed(std::string("cannot make a pipe: ") + std::strerror(errno));
  // What the suite has buffered must not be written twice, once by each process.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const ChildProgram program(inputPath, outputPath);
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(budget));
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return Failed(std::string("cannot fork: ") + std::strerror(errno));
  }
  if (child == 0) {
    close(fds[0]);
    RunChild(fds[1], program);
  }
  close(fds[1]);
  std::string message, broken;
  bool overBudget = false;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      overBudget = true;
      break;
    }
    pollfd wait{fds[0], POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) {
      broken = std::string("cannot wait for the run: ") + std::strerror(errno);
      break;
    }
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) broken = std::string("cannot read the run's report: ") + std::strerror(errno);
    if (n <= 0) break;
    message.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (overBudget || !broken.empty()) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (overBudget) return {Outcome::Kind::kOverBudget, {}, {}};
  if (!broken.empty()) return Failed(broken);
  if (WIFSIGNALED(status)) {
    return Failed("the run died of signal " + std::to_string(WTERMSIG(status)) + " (" +
                  strsignal(WTERMSIG(status)) + ")");
  }
  return Decode(message);
}

// The smallest size of each case that went over the budget. Larger inputs of the same case
// would take longer still, so they are not started.
std::map<std::string, long>& OverBudgetFrom() {
  static std::map<std::string, long> sizes;
  return sizes;
}

std::string BudgetText() {
  return SecondsText(PipelineBudgetSeconds());
}

std::optional<std::string> NotRunReason(const std::string& caseName, long size) {
  const auto found = OverBudgetFrom().find(caseName);
  if (found == OverBudgetFrom().end() || found->second > size) return std::nullopt;
  if (found->second == size) {
    return "over budget: not run, a run of this size was stopped at the budget of " + BudgetText();
  }
  return "over budget: not run, a run of " + std::to_string(found->second) +
         " points was stopped at the budget of " + BudgetText();
}

// A stage name as a counter name: "repair (crossings, near points)" gives repair_s.
std::string StageCounter(const std::string& stage) {
  std::string key = stage.substr(0, stage.find(" ("));
  for (char& c : key) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return key + "_s";
}

void NoteRun(benchmark::State& state, const PipelineRun& run) {
  auto& counters = state.counters;
  counters["points"] = static_cast<double>(run.points);
  counters["heap_peak_bytes"] = static_cast<double>(run.heapPeakBytes);
  counters["read_s"] = run.readSeconds;
  counters["pipeline_s"] = run.pipelineSeconds;
  counters["write_s"] = run.writeSeconds;
  double library = 0, staged = 0;
  for (const auto& [name, seconds] : run.stages) {
    counters[StageCounter(name)] = seconds;
    staged += seconds;
    if (Listed(name, kLibraryStages)) library += seconds;
  }
  counters["library_s"] = library;
  // RunPipeline's work outside its stages: the crossing check before each fill, the layouts
  // and conversions between the stages.
  counters["unstaged_s"] = run.pipelineSeconds - staged;
  counters["own_s"] = run.totalSeconds - library;
  counters["meshes"] = static_cast<double>(run.meshes);
  counters["calls"] = static_cast<double>(run.calls);
  counters["repaired_rings"] = static_cast<double>(run.repairedRings);
  counters["repaired_regions"] = static_cast<double>(run.repairedRegions);
  counters["warnings"] = static_cast<double>(run.warnings);
  counters["output_bytes"] = static_cast<double>(run.outputBytes);
}

void PipelineBenchmark(benchmark::State& state, const std::string& caseName, long size,
                       const std::function<std::string()>& input) {
  if (const auto reason = NotRunReason(caseName, size)) {
    state.SkipWithError(reason->c_str());
    return;
  }
  std::string inputPath;
  if (!Prepare(state, [&] { inputPath = input(); })) return;
  const std::string outputPath =
      (Scratch::Directory() / (caseName + "-" + std::to_string(size) + ".glb")).string();
  for (auto _ : state) {
    const Outcome outcome = RunInChild(inputPath, outputPath, PipelineBudgetSeconds());
    std::error_code ignored;
    fs::remove(outputPath, ignored);
    if (outcome.kind == Outcome::Kind::kOverBudget) {
      long& from = OverBudgetFrom().emplace(caseName, size).first->second;
      from = std::min(from, size);
      state.SkipWithError(("over budget: stopped unfinished after " + BudgetText()).c_str());
      break;
    }
    if (outcome.kind == Outcome::Kind::kFailed) {
      state.SkipWithError(outcome.error.c_str());
      break;
    }
    const auto unknown =
        std::find_if(outcome.run.stages.begin(), outcome.run.stages.end(), [](const auto& stage) {
          return !Listed(stage.first, kLibraryStages) && !Listed(stage.first, kOwnStages);
        });
    if (unknown != outcome.run.stages.end()) {
      state.SkipWithError(("RunPipeline reports a stage \"" + unknown->first +
                           "\" that this benchmark counts neither as a library call nor as the "
                           "pipeline's own work")
                              .c_str());
      break;
    }
    state.SetIterationTime(outcome.run.totalSeconds);
    NoteRun(state, outcome.run);
  }
}

// The countries' point count as the pipeline reads them, for the benchmark's name (0 when the
// file cannot be read: the run then fails and says why).
long CountriesPoints() {
  try {
    const tool::Input input = tool::ReadInput(CountriesPath(), {}, true);
    long points = 0;
    for (const tool::Shape& shape : input.shapes) points += static_cast<long>(shape.points.size());
    return points;
  } catch (const std::exception&) {
    return 0;
  }
}

benchmark::internal::Benchmark* RegisterRun(const std::string& group, const std::string& caseName,
                                            long size, std::function<std::string()> input) {
  return benchmark::RegisterBenchmark(BenchName(group, caseName, size, "ours").c_str(),
                                      [caseName, size, input](benchmark::State& s) {
                                        PipelineBenchmark(s, caseName, size, input);
                                      })
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

void RegisterPipelineBenchmarks() {
  for (const PipelineFamilyInfo& info : PipelineFamilies()) {
    for (long n : kSizes) {
      const std::string name = info.name;
      const PipelineFamily family = info.family;
      auto* run = RegisterRun("pipeline", name, n,
                              [family, name, n] { return GeneratedInput(family, name, n); });
      if (n >= kRunOnceFrom) run->Repetitions(1);
      if (SmokeRun()) break;
    }
  }
  RegisterRun("overhead", "countries", CountriesPoints(), [] { return CountriesPath(); });
}

}  // namespace outline2d::bench
