// The report's groups: one table (or two) per group of the suite, made from the results.
#pragma once

#include <string>
#include <vector>

#include "results.h"
#include "tables.h"

namespace outline2d::bench::report {

struct Section {
  std::string title;
  std::string fileStem;  // CSV file name without extension
  std::string intro;     // what the table shows, how it was measured
  Table table;
};

std::vector<Section> FillSections(const Results& results);
Section ScalingSection(const Results& results);
Section QuadMeshSection(const Results& results);
Section EdgeModelSection(const Results& results);
Section ContractionSection(const Results& results);
Section PipelineScalingSection(const Results& results);
Section PipelineOverheadSection(const Results& results);

}  // namespace outline2d::bench::report
