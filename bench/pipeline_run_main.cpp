// outline2d_pipeline_run IN.json OUT.glb: the tool's `mesh` command for one input and one .glb
// output, step by step as the tool takes them, timed and with its heap metered; the figures go
// to standard output as one message for the suite. The suite starts this program afresh for
// every run, as the tool starts afresh: a process forked from the suite would inherit the
// suite's heap and copy its pages as it writes them, which the tool never does.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <new>
#include <string>

#include "heap_meter.h"
#include "input_file.h"
#include "outline2d/host.h"
#include "output_files.h"
#include "pipeline.h"
#include "pipeline_run.h"
#include "writers.h"

namespace outline2d::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Its reading keeps the file's bytes only while they are parsed, as the tool's does.
PipelineRun RunAsTheToolDoes(const std::string& inputPath, const std::string& outputPath) {
  const tool::PipelineOptions options;
  PipelineRun run;
  HeapMeter meter;
  const auto start = Clock::now();
  {
    const tool::Input input = tool::ReadInput(inputPath, {}, options.repair);
    const auto read = Clock::now();
    const tool::PipelineResult result = tool::RunPipeline(input, options);
    const auto ran = Clock::now();
    tool::OutputFiles files;
    files.add(outputPath, [&](const tool::ByteSink& write) {
      tool::WriteMeshGlb(result, [&](std::string_view piece) {
        run.outputBytes += static_cast<int64_t>(piece.size());
        write(piece);
      });
    });
    files.commit();
    const auto written = Clock::now();

    run.readSeconds = Seconds(read - start);
    run.pipelineSeconds = Seconds(ran - read);
    run.writeSeconds = Seconds(written - ran);
    for (const tool::Shape& shape : input.shapes) {
      run.points += static_cast<int64_t>(shape.points.size());
    }
    run.meshes = static_cast<int64_t>(result.meshes.size());
    run.calls = result.calls;
    run.repairedRings = result.repairedRings;
    run.repairedRegions = result.repairedRegions;
    run.warnings = static_cast<int64_t>(input.warnings.size() + result.warnings.size());
    for (const tool::StageReport& stage : result.stages) {
      run.stages.push_back({stage.name, stage.milliseconds / 1000});
    }
  }
  run.totalSeconds = Seconds(Clock::now() - start);
  run.heapPeakBytes = meter.peakBytes();
  return run;
}

}  // namespace
}  // namespace outline2d::bench

int main(int argc, char** argv) {
  using namespace outline2d;
  if (argc != 3) {
    std::fprintf(stderr, "usage: outline2d_pipeline_run IN.json OUT.glb\n");
    return 2;
  }
  std::string message;
  try {
    message = bench::EncodeRun(bench::RunAsTheToolDoes(argv[1], argv[2]));
  } catch (const host::AbortError& e) {
    message = bench::EncodeFailure("library failure: " + e.typeName() + ": " + e.message());
  } catch (const std::bad_alloc&) {
    message = bench::EncodeFailure("out of memory");
  } catch (const std::exception& e) {
    message = bench::EncodeFailure(e.what());
  }
  return tool::WriteAll(STDOUT_FILENO, message) ? 0 : 1;
}
