// Options of the suite that Google Benchmark does not have.
#pragma once

namespace outline2d::bench {

// --smoke: every benchmark at its smallest size only, for CI.
bool SmokeRun();
void SetSmokeRun(bool smoke);

}  // namespace outline2d::bench
