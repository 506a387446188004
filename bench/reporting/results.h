// The results of one run of the suite, read from Google Benchmark's JSON output: for every
// benchmark the median over its repetitions (or its single run), its counters, and whether it
// was skipped and why.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace outline2d::bench::report {

struct Result {
  std::string group, caseName, implementation;
  long size = 0;
  double seconds = 0;  // median real time per call
  double cv = 0;       // coefficient of variation of the time over the repetitions (0 if one)
  int repetitions = 1;
  std::map<std::string, double> counters;
  std::string label;
  std::string error;  // set when the benchmark was skipped
  long family = 0;    // the benchmark's place in registration order

  std::optional<double> counter(const std::string& name) const;
  bool failed() const { return !error.empty(); }
};

struct Results {
  std::map<std::string, std::string> context;  // machine and run description
  // In registration order, which is also the run order unless the repetitions ran interleaved.
  std::vector<Result> results;

  const Result* find(const std::string& group, const std::string& caseName, long size,
                     const std::string& implementation) const;
};

Results ReadResults(const std::string& jsonPath);

}  // namespace outline2d::bench::report
