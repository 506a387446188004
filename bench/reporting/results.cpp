/*
 * Reduces Google Benchmark's JSON to one Result per benchmark. ReadResults walks the runs in file
 * order, Entry finds or creates the Result for a run name, and Take copies time and counters into
 * it. Plain runs, aggregates and errors of one benchmark all update the same Result, and the
 * median replaces what earlier plain runs left there. Malformed input surfaces as an exception
 * from ReadResults.
 */
#include "results.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace outline2d::bench::report {
namespace {

using nlohmann::json;

// Converts to seconds: a real_time of 250 with unit "us" gives 250 * 1e-6 = 0.00025. A missing
// unit counts as nanoseconds, and a unit outside the table makes at() throw.
double Seconds(const json& run) {
  static const std::map<std::string, double> kUnit = {
      {"ns", 1e-9}, {"us", 1e-6}, {"ms", 1e-3}, {"s", 1.0}};
  return run.at("real_time").get<double>() * kUnit.at(run.value("time_unit", "ns"));
}

// Splits group/case/size/implementation[/setting:value...].
Result Named(const std::string& name) {
  // For example, "g/c/100/x/iterations:5/manual_time" splits into six parts, loses the last two
  // and gives size 100 and implementation "x". The loop stops at four parts, so an implementation
  // that itself contains a colon is kept.
  Result result;
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1) {
    parts.push_back(name.substr(start, slash - start));
  }
  parts.push_back(name.substr(start));
  // Settings the benchmark fixed for itself follow as key:value parts, and a benchmark that
  // times itself is marked manual_time.
  while (parts.size() > 4 &&
         (parts.back().find(':') != std::string::npos || parts.back() == "manual_time")) {
    parts.pop_back();
  }
  if (parts.size() != 4) throw std::runtime_error("unexpected benchmark name " + name);
  result.group = parts[0];
  result.caseName = parts[1];
  result.size = std::stol(parts[2]);
  result.implementation = parts[3];
  return result;
}

// Fields of a run that are not counters.
bool IsCounter(const std::string& key) {
  // Google Benchmark writes counters as plain members beside its own fields, so any key not listed
  // here is taken for a counter. A new numeric field of the library has to be added, or it shows
  // up among the counters.
  static const char* const kFields[] = {"name",
                                        "family_index",
                                        "per_family_instance_index",
                                        "run_name",
                                        "run_type",
                                        "repetitions",
                                        "repetition_index",
                                        "threads",
                                        "iterations",
                                        "real_time",
                                        "cpu_time",
                                        "time_unit",
                                        "aggregate_name",
                                        "aggregate_unit",
                                        "error_occurred",
                                        "error_message",
                                        "label"};
  for (const char* field : kFields) {
    if (key == field) return false;
  }
  return true;
}

// The map holds positions rather than pointers because push_back may move the elements. For the
// same reason the returned reference holds only until the next call that adds a result.
Result& Entry(std::vector<Result>& results, std::map<std::string, size_t>& index,
              const std::string& runName) {
  auto [it, added] = index.emplace(runName, results.size());
  if (added) results.push_back(Named(runName));
  return results[it->second];
}

// Overwrites time, label and the counters present in this run; a counter that only an earlier run
// had keeps its old value. Null counters fail the number test and are left out.
void Take(Result& result, const json& run) {
  result.seconds = Seconds(run);
  result.label = run.value("label", "");
  for (const auto& [key, value] : run.items()) {
    if (IsCounter(key) && value.is_number()) result.counters[key] = value.get<double>();
  }
}

}  // namespace

// An empty optional tells a counter that was not recorded from one that is 0.
std::optional<double> Result::counter(const std::string& name) const {
  auto it = counters.find(name);
  if (it == counters.end()) return std::nullopt;
  return it->second;
}

// Linear search for an exact match of all four fields, null if there is none. The pointer refers
// into the results vector, so it must not outlive it or a change to it. Failed benchmarks are
// returned too.
const Result* Results::find(const std::string& group, const std::string& caseName, long size,
                            const std::string& implementation) const {
  for (const Result& r : results) {
    if (r.group == group && r.caseName == caseName && r.size == size &&
        r.implementation == implementation) {
      return &r;
    }
  }
  return nullptr;
}

Results ReadResults(const std::string& jsonPath) {
  std::ifstream in(jsonPath);
  if (!in) throw std::runtime_error("cannot open " + jsonPath);
  // The benchmark library writes NaN (not JSON) for the spread of a counter that is always 0.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The parser would reject a bare NaN. As null it parses, and the number tests in Take and on the
  // cv then skip it.
  for (size_t at = text.find(": NaN"); at != std::string::npos; at = text.find(": NaN", at)) {
    text.replace(at, 5, ": null");
  }
  const json document = json::parse(text);
  Results out;
  // Numbers and booleans are stored as their JSON text, so 8 becomes "8"; arrays and objects are
  // dropped.
  for (const auto& [key, value] : document.at("context").items()) {
    if (value.is_string())
      out.context[key] = value.get<std::string>();
    else if (value.is_number() || value.is_boolean())
      out.context[key] = value.dump();
  }
  std::map<std::string, size_t> index;
  for (const json& run : document.at("benchmarks")) {
    // The name of an aggregate carries a suffix such as "_median", while run_name is the same for
    // all runs of a benchmark and so leads them to one entry.
    const std::string runName = run.value("run_name", run.at("name").get<std::string>());
    Result& result = Entry(out.results, index, runName);
    result.family = run.value("family_index", 0L);
    if (run.value("error_occurred", false)) {
      // The first reason is the one that tells: later repetitions may only refer back to it.
      if (result.error.empty()) result.error = run.value("error_message", "skipped");
      continue;
    }
    if (run.value("run_type", "") == "aggregate") {
      const std::string aggregate = run.value("aggregate_name", "");
      if (aggregate == "median") Take(result, run);
      // For this aggregate real_time holds a ratio, not a time, so it bypasses the unit
      // conversion: 0.03 means a spread of 3%.
      if (aggregate == "cv" && run.at("real_time").is_number()) {
        result.cv = run.at("real_time").get<double>();
      }
      // Once an aggregate has set this above 1, later plain runs of the benchmark are ignored and
      // cannot replace the median. Before that, each plain run overwrites the one before it.
      result.repetitions = run.value("repetitions", 1);
    } else if (result.repetitions <= 1) {
      Take(result, run);  // a single run, or the runs before the aggregates arrive
    }
  }
  // Benchmarks of one family share an index, and the stable sort keeps them in file order. The
  // positions in the index map no longer hold after this.
  std::stable_sort(out.results.begin(), out.results.end(),
                   [](const Result& x, const Result& y) { return x.family < y.family; });
  return out;
}

}  // namespace outline2d::bench::report
