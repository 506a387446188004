// Options of the suite that Google Benchmark does not have.
#pragma once

namespace outline2d::bench {

// --smoke: every benchmark at its smallest size only, for CI.
bool SmokeRun();
void SetSmokeRun(bool smoke);

// --pipeline_budget=SECONDS: the longest one run of the whole pipeline may take before it is
// stopped and reported as over budget (default 60).
double PipelineBudgetSeconds();
void SetPipelineBudgetSeconds(double seconds);

}  // namespace outline2d::bench
