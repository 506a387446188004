// The benchmark suite: Google Benchmark's command line, plus --smoke and --pipeline_budget (see
// suite_options.h).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "bench_support.h"
#include "outline2d/host.h"
#include "suite_options.h"

namespace outline2d::bench {
namespace {

// The option loop in main sets this before any group registers, because the registration functions
// read it through SmokeRun() to cut their size lists short.
bool gSmoke = false;
double gPipelineBudget = 60;

// The first line of /proc/cpuinfo that starts with `key`, without the key.
std::string ProcField(const char* path, const std::string& key) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) {
      // A line "MemTotal:  16384 kB" gives "16384 kB". Without a colon, npos + 1 wraps to 0 and
      // the whole line is returned.
      const size_t colon = line.find(':');
      const size_t start = line.find_first_not_of(" \t", colon + 1);
      return start == std::string::npos ? std::string() : line.substr(start);
    }
  }
  return "unknown";
}

// Gives an empty string, not "unknown", when the file cannot be read.
std::string FirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Call this after the options are parsed, since it records their values, and before the benchmarks
// run, so that the report's context includes them.
void RecordMachine() {
  benchmark::AddCustomContext("cpu_model", ProcField("/proc/cpuinfo", "model name"));
  benchmark::AddCustomContext("online_cpus", std::to_string(std::thread::hardware_concurrency()));
  benchmark::AddCustomContext("mem_total", ProcField("/proc/meminfo", "MemTotal"));
  benchmark::AddCustomContext("mem_available_at_start", ProcField("/proc/meminfo", "MemAvailable"));
  benchmark::AddCustomContext("loadavg_at_start", FirstLine("/proc/loadavg"));
  benchmark::AddCustomContext("library", host::Host::Instance().path());
  benchmark::AddCustomContext("smoke", gSmoke ? "yes" : "no");
  benchmark::AddCustomContext("pipeline_budget_s", std::to_string(gPipelineBudget));
}

}  // namespace

bool SmokeRun() {
  return gSmoke;
}
void SetSmokeRun(bool smoke) {
  gSmoke = smoke;
}
double PipelineBudgetSeconds() {
  return gPipelineBudget;
}
void SetPipelineBudgetSeconds(double seconds) {
  gPipelineBudget = seconds;
}

}  // namespace outline2d::bench

int main(int argc, char** argv) {
  using namespace outline2d::bench;
  constexpr const char* kBudgetOption = "--pipeline_budget=";
  // Compacts argv in place: kept never passes i, so no unread argument is overwritten. With
  // "--smoke --benchmark_filter=fill" the filter moves from argv[2] to argv[1] and kept ends at 2.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      SetSmokeRun(true);
    } else if (std::strncmp(argv[i], kBudgetOption, std::strlen(kBudgetOption)) == 0) {
      char* end = nullptr;
      const double seconds = std::strtod(argv[i] + std::strlen(kBudgetOption), &end);
      // Trailing text such as "5s" fails the end check. An empty value parses as 0, and the
      // negated comparison refuses that, negatives and NaN alike.
      if (end == nullptr || *end != '\0' || !(seconds > 0)) {
        std::fprintf(stderr, "%s: %s wants a positive number of seconds\n", argv[0], argv[i]);
        return 1;
      }
      SetPipelineBudgetSeconds(seconds);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  // Takes out the library's own flags, so whatever is left after it is an unknown argument and
  // ends the program.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordMachine();
  RegisterFillBenchmarks();
  RegisterQuadMeshBenchmarks();
  RegisterEdgeModelBenchmarks();
  RegisterContractionBenchmarks();
  RegisterPipelineBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
