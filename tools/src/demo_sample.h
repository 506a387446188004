// The sample outline the demo runs on, built into the tool so that the demo works wherever the
// tool is installed.
#pragma once

namespace outline2d::tool {

extern const char* const kDemoSampleName;
extern const char* const kDemoSample;

}  // namespace outline2d::tool
