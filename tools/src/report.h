// What --stats, --sharing and -v print.
#pragma once

#include <ostream>

#include "model.h"
#include "pipeline.h"

namespace outline2d::tool {

// One line about what was read.
std::string DescribeInput(const Input& input);

void PrintStats(std::ostream& out, const Input& input, const PipelineResult& result);
void PrintSharing(std::ostream& out, const PipelineResult& result);

}  // namespace outline2d::tool
