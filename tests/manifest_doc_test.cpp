// The tables of docs/hosting.md that come from the manifest (lib/abi/routines.h and
// lib/abi/host_services.h) must say what the manifest says: each is rendered here from the rows
// and compared with the block between its markers. When they differ the failure shows the
// rendered block, to be pasted in place of the old one.
#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <sstream>
#include <string>

#include "abi/routines.h"

namespace {

// What each use means, as the tables name it, in bit order.
constexpr const char* kUseNames[] = {"every routine", "creates arrays", "disposes arrays",
                                     "checks writes", "checks reads",   "clips",
                                     "offsets"};
static_assert(outline2d::kOffsets == 1u << 6, "one name per ServiceUse bit");

std::string UsesOf(uint32_t needs) {
  std::string text;
  for (uint32_t bit = 1; bit < sizeof(kUseNames) / sizeof(kUseNames[0]); ++bit) {
    if ((needs & (1u << bit)) == 0) continue;
    if (!text.empty()) text += ", ";
    text += kUseNames[bit];
  }
  return text.empty() ? "none but the abort" : text;
}

std::string RoutineTable() {
  std::string table =
      "| Export | Routine | Needs | Arguments, in order |\n"
      "|---|---|---|---|\n";
  for (const outline2d::RoutineRow& row : outline2d::kRoutineRows) {
    table += std::string("| `") + row.exportName + "` | `" + row.name + "` | " + UsesOf(row.needs) +
             " | " + row.arguments + " |\n";
  }
  return table;
}

std::string ServiceTable() {
  std::string table =
      "| Slot | Host name | Resolved for |\n"
      "|---|---|---|\n";
  for (int32_t service = 0; service < outline2d::kHostServiceCount; ++service) {
    // Each service has one use.
    const int use = std::countr_zero(outline2d::kHostServiceUses[service]);
    table += "| " + std::to_string(service) + " | `" + outline2d::kHostServiceNames[service] +
             "` | " + kUseNames[use] + " |\n";
  }
  return table;
}

std::string Document() {
  std::ifstream in(OUTLINE2D_DOCS "/hosting.md");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines between "<!-- begin NAME ... -->" and "<!-- end NAME -->", or a note that the
// markers are missing.
std::string Block(const std::string& document, const std::string& name) {
  const std::string begin = "<!-- begin " + name;
  const std::string end = "<!-- end " + name + " -->";
  const size_t first = document.find(begin);
  if (first == std::string::npos) return "(no " + begin + " marker)";
  const size_t start = document.find('\n', first);
  const size_t stop = document.find(end, start);
  if (start == std::string::npos || stop == std::string::npos) return "(no " + end + " marker)";
  return document.substr(start + 1, stop - start - 1);
}

TEST(ManifestDoc, TheRoutineTableIsTheManifests) {
  const std::string rendered = RoutineTable();
  EXPECT_EQ(Block(Document(), "routine table"), rendered)
      << "docs/hosting.md, between the routine table's markers, should read:\n"
      << rendered;
}

TEST(ManifestDoc, TheServiceTableIsTheManifests) {
  const std::string rendered = ServiceTable();
  EXPECT_EQ(Block(Document(), "service table"), rendered)
      << "docs/hosting.md, between the service table's markers, should read:\n"
      << rendered;
}

}  // namespace
