/*
 * Turns the figures of one run into lines of text and back, so that they can pass between
 * processes. EncodeRun and DecodeRun share the keys: a figure added to one must be added to the
 * other, because DecodeRun counts the known fields and rejects a message that lacks some.
 * EncodeFailure makes the other kind of message, which DecodeRun returns as an error.
 */
#include "pipeline_run.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace outline2d::bench {

std::string EncodeRun(const PipelineRun& run) {
  std::ostringstream out;
  // 17 significant digits are enough for a double to read back as the same value.
  out.precision(17);
  out << "total " << run.totalSeconds << "\nread " << run.readSeconds << "\npipeline "
      << run.pipelineSeconds << "\nwrite " << run.writeSeconds << "\nheap " << run.heapPeakBytes
      << "\npoints " << run.points << "\noutput " << run.outputBytes << "\nmeshes " << run.meshes
      << "\ncalls " << run.calls << "\nrepaired_rings " << run.repairedRings
      << "\nrepaired_regions " << run.repairedRegions << "\nwarnings " << run.warnings << "\n";
  // The name comes last because it may contain spaces; the reader takes the rest of the line for
  // it.
  for (const auto& [name, seconds] : run.stages) out << "stage " << seconds << " " << name << "\n";
  return out.str();
}

std::string EncodeFailure(std::string text) {
  // The reader takes the error from a single line, so a line break inside the text would cut it
  // short.
  std::replace(text.begin(), text.end(), '\n', ' ');
  return "error " + text + "\n";
}

// Stages are appended to run.stages, so `run` should come in fresh; when the result is false it
// may already hold some of the figures.
bool DecodeRun(const std::string& message, PipelineRun& run, std::string& error) {
  const std::map<std::string, double*> seconds = {{"total", &run.totalSeconds},
                                                  {"read", &run.readSeconds},
                                                  {"pipeline", &run.pipelineSeconds},
                                                  {"write", &run.writeSeconds}};
  const std::map<std::string, int64_t*> counts = {{"heap", &run.heapPeakBytes},
                                                  {"points", &run.points},
                                                  {"output", &run.outputBytes},
                                                  {"meshes", &run.meshes},
                                                  {"calls", &run.calls},
                                                  {"repaired_rings", &run.repairedRings},
                                                  {"repaired_regions", &run.repairedRegions},
                                                  {"warnings", &run.warnings}};
  std::istringstream in(message);
  size_t fields = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "error") {
      std::getline(words >> std::ws, error);
      return false;
    }
    if (key == "stage") {
      double value = 0;
      std::string name;
      words >> value;
      std::getline(words >> std::ws, name);
      run.stages.push_back({name, value});
    } else if (auto s = seconds.find(key); s != seconds.end()) {
      words >> *s->second;
      ++fields;
    } else if (auto c = counts.find(key); c != counts.end()) {
      words >> *c->second;
      ++fields;
    }
    // A failure before the end of the line means text where a number belongs, as in "heap x".
    // Reading the last number of a good line only sets eof.
    if (!words && !words.eof()) {
      error = "unreadable report from the run: " + line;
      return false;
    }
  }
  // A complete message has 4 times and 8 counts. Stage lines are not counted, as their number
  // varies, and an empty message fails here with 0 fields.
  if (fields != seconds.size() + counts.size()) {
    error = "the run ended without reporting its figures";
    return false;
  }
  return true;
}

}  // namespace outline2d::bench
