// A table written twice: as markdown for people (formatted numbers) and as CSV for tools (raw
// numbers in base units).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace outline2d::bench::report {

struct Cell {
  std::string text;  // markdown
  std::string raw;   // CSV
};

Cell Text(const std::string& text);
Cell Missing();                                // no value: "—" and an empty CSV field
Cell Duration(std::optional<double> seconds);  // 1.23 ms
Cell Bytes(std::optional<double> bytes);       // 12.3 MiB
Cell Ratio(std::optional<double> ratio);       // 1.23×
Cell Number(std::optional<double> value, int decimals);

struct Table {
  std::vector<std::string> headers;
  std::vector<std::vector<Cell>> rows;

  void writeMarkdown(std::ostream& out) const;
  void writeCsv(std::ostream& out) const;
};

// a / b when both are there and b is not zero.
std::optional<double> Quotient(std::optional<double> a, std::optional<double> b);

}  // namespace outline2d::bench::report
