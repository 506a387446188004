// Writes the benchmark report from one run's JSON: report.md with the machine, the date and a
// table per group, and one CSV per table.
//
//   outline2d_bench_report RESULTS.json OUT_DIR [--run "how the suite was run"] [--check]
//
// --check: exit with 1 when any benchmark was skipped or failed (the CI smoke pass).
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "groups.h"
#include "results.h"

namespace outline2d::bench::report {
namespace {

// Turns one results JSON file into report.md plus one CSV file per section. The results are read
// once and then passed unchanged to the machine header, the section builders and the failure
// count. The order in which sections join the list is their order in the report. Failures are
// counted after all sections are written, so a run that ends with exit code 1 has already been
// through the whole report.
std::string FirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// A key absent from the context gives "unknown", so one missing machine detail does not stop the
// report.
std::string ContextValue(const Results& results, const std::string& key) {
  auto it = results.context.find(key);
  return it == results.context.end() ? "unknown" : it->second;
}

// Everything here comes from the run's context except the second load average, which FirstLine
// reads at writing time; it stays empty where /proc/loadavg cannot be opened.
void WriteMachine(std::ostream& out, const Results& results, const std::string& run) {
  out << "- Date: " << ContextValue(results, "date") << "\n"
      << "- CPU: " << ContextValue(results, "cpu_model") << ", "
      << ContextValue(results, "online_cpus") << " online CPUs (nproc), "
      << ContextValue(results, "mhz_per_cpu") << " MHz\n"
      << "- Memory: " << ContextValue(results, "mem_total") << " total, "
      << ContextValue(results, "mem_available_at_start") << " available at the start\n"
      << "- Load average at the start: " << ContextValue(results, "loadavg_at_start")
      << "; when this report was written: " << FirstLine("/proc/loadavg") << "\n"
      << "- Library: " << ContextValue(results, "library") << "\n"
      << "- Google Benchmark's own build: " << ContextValue(results, "library_build_type") << "\n";
  if (!run.empty()) out << "- Run: " << run << "\n";
  out << "\nThe machine is shared: times are medians over the repetitions, and the ratios, "
         "measured in the same run, say more than the absolute times.\n";
}

// The section goes to the shared report stream and to a CSV of its own. File stems must differ
// between sections, because opening the stream truncates a CSV of the same name.
void WriteSection(std::ostream& report, const Section& section, const std::string& directory) {
  report << "\n## " << section.title << "\n\n" << section.intro << "\n\n";
  section.table.writeMarkdown(report);
  report << "\nCSV: `" << section.fileStem << ".csv`\n";
  std::ofstream csv(directory + "/" + section.fileStem + ".csv");
  section.table.writeCsv(csv);
}

// Counts benchmarks, not repetitions: ReadResults merges the repetitions of a benchmark into one
// Result.
int CountFailures(const Results& results) {
  int failures = 0;
  for (const Result& r : results.results) {
    if (!r.failed()) continue;
    std::cerr << r.group << "/" << r.caseName << "/" << r.size << "/" << r.implementation << ": "
              << r.error << "\n";
    ++failures;
  }
  return failures;
}

}  // namespace
}  // namespace outline2d::bench::report

int main(int argc, char** argv) {
  using namespace outline2d::bench::report;
  if (argc < 3) {
    std::cerr << "usage: " << argv[0] << " RESULTS.json OUT_DIR [--run TEXT] [--check]\n";
    return 2;
  }
  std::string run;
  bool check = false;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check") == 0) check = true;
    // Stepping i past the text keeps it from being read as an option, so "--run --check" records
    // "--check" as the description and leaves the check off.
    if (std::strcmp(argv[i], "--run") == 0 && i + 1 < argc) run = argv[++i];
  }
  try {
    // Reading comes before report.md is opened: input that cannot be read or parsed throws here
    // and leaves an earlier report untouched.
    const Results results = ReadResults(argv[1]);
    const std::string directory = argv[2];
    std::ofstream report(directory + "/report.md");
    report << "# Benchmarks\n\n";
    WriteMachine(report, results, run);
    std::vector<Section> sections = FillSections(results);
    sections.push_back(ScalingSection(results));
    sections.push_back(QuadMeshSection(results));
    sections.push_back(EdgeModelSection(results));
    sections.push_back(ContractionSection(results));
    sections.push_back(PipelineScalingSection(results));
    sections.push_back(PipelineOverheadSection(results));
    for (const Section& section : sections) WriteSection(report, section, directory);
    const int failures = CountFailures(results);
    // Without --check the failures are still listed on stderr, but the exit code stays 0. Code 2
    // is kept for bad usage and exceptions.
    if (check && failures > 0) {
      std::cerr << failures << " benchmark(s) did not run\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << argv[0] << ": " << e.what() << "\n";
    return 2;
  }
  return 0;
}
