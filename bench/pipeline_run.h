// One run of the tool's whole pipeline for the pipeline benchmarks: what it measured, and the
// message that carries the figures from the process that ran it to the suite.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace outline2d::bench {

// What one run measured.
struct PipelineRun {
  double totalSeconds = 0;  // from the start of reading to the output in place and all freed
  double readSeconds = 0, pipelineSeconds = 0, writeSeconds = 0;
  int64_t heapPeakBytes = 0;
  int64_t points = 0;  // as read
  int64_t outputBytes = 0;
  int64_t meshes = 0, calls = 0, repairedRings = 0, repairedRegions = 0, warnings = 0;
  std::vector<std::pair<std::string, double>> stages;  // RunPipeline's, in seconds
};

// The run's message: one "key value" line each, stages as "stage SECONDS NAME".
std::string EncodeRun(const PipelineRun& run);

// The message of a run that failed: one "error TEXT" line.
std::string EncodeFailure(std::string text);

// Reads a message back: the figures, or the failure's text (also for a message that is not
// one), as `error`.
bool DecodeRun(const std::string& message, PipelineRun& run, std::string& error);

}  // namespace outline2d::bench
