/*
 * Builds table cells that carry a readable text and a raw value side by side, and prints tables
 * from them. The cell makers take optional values and turn an absent one into Missing(), so a
 * lookup or a Quotient without a result can be passed straight in. Table::writeMarkdown then
 * prints the text half of each cell and writeCsv the raw half, each escaping fields for its own
 * format.
 */
#include "tables.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace outline2d::bench::report {
namespace {

// `format` must consume exactly one double. Output beyond 63 characters is cut off.
std::string Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string RawNumber(double value) {
  return Format("%.6g", value);
}

// Quotes a CSV field that needs it.
std::string CsvField(const std::string& field) {
  // A field such as a"b becomes "a""b"; fields without a comma, quote or newline pass unchanged.
  if (field.find_first_of(",\"\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string MarkdownField(const std::string& field) {
  std::string escaped;
  for (char c : field) escaped += c == '|' ? std::string("\\|") : std::string(1, c);
  return escaped;
}

// True when the text starts like a number (a digit or a dash standing for a missing value).
bool IsNumeric(const std::string& text) {
  // The cast matters because isdigit is undefined for negative char values, which UTF-8 bytes can
  // be. The dash takes several bytes, so it is compared as a whole string.
  return !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text == "—");
}

}  // namespace

Cell Text(const std::string& text) {
  return {text, text};
}

Cell Missing() {
  return {"—", ""};
}

Cell Duration(std::optional<double> seconds) {
  if (!seconds) return Missing();
  const double s = *seconds;
  // The unit is chosen from the unrounded value: 0.0015 shows as "1.5 ms" while the raw field
  // stays in seconds, 0.0015.
  std::string text = s >= 1      ? Format("%.2f s", s)
                     : s >= 1e-3 ? Format("%.3g ms", s * 1e3)
                     : s >= 1e-6 ? Format("%.3g µs", s * 1e6)
                                 : Format("%.3g ns", s * 1e9);
  return {text, RawNumber(s)};
}

Cell Bytes(std::optional<double> bytes) {
  if (!bytes) return Missing();
  const double b = *bytes;
  // Units step by 1024, so 1536 shows as "1.5 KiB" with raw 1536.
  std::string text = b >= 1 << 30   ? Format("%.2f GiB", b / (1 << 30))
                     : b >= 1 << 20 ? Format("%.1f MiB", b / (1 << 20))
                     : b >= 1 << 10 ? Format("%.1f KiB", b / (1 << 10))
                                    : Format("%.0f B", b);
  return {text, RawNumber(b)};
}

Cell Ratio(std::optional<double> ratio) {
  if (!ratio) return Missing();
  // Decimals shrink as the ratio grows: 1.234 gives "1.23×", 12.34 gives "12.3×" and 123.4 gives
  // "123×".
  return {Format(*ratio >= 100  ? "%.0f×"
                 : *ratio >= 10 ? "%.1f×"
                                : "%.2f×",
                 *ratio),
          RawNumber(*ratio)};
}

Cell Number(std::optional<double> value, int decimals) {
  if (!value) return Missing();
  // With two decimals the format becomes "%.2f", so 2/3 shows as 0.67 and is stored raw as
  // 0.666667.
  return {Format(("%." + std::to_string(decimals) + "f").c_str(), *value), RawNumber(*value)};
}

void Table::writeMarkdown(std::ostream& out) const {
  out << "|";
  for (const std::string& header : headers) out << " " << MarkdownField(header) << " |";
  out << "\n|";
  // Numbers align right, words left, as the first row shows them.
  for (size_t i = 0; i < headers.size(); ++i) {
    // Only the first row decides; a column it does not reach, or a table without rows, aligns
    // right.
    const bool numeric = rows.empty() || i >= rows[0].size() || IsNumeric(rows[0][i].text);
    out << (numeric ? "---:|" : "---|");
  }
  out << "\n";
  for (const auto& row : rows) {
    out << "|";
    for (const Cell& cell : row) out << " " << MarkdownField(cell.text) << " |";
    out << "\n";
  }
}

void Table::writeCsv(std::ostream& out) const {
  for (size_t i = 0; i < headers.size(); ++i) out << (i ? "," : "") << CsvField(headers[i]);
  out << "\n";
  for (const auto& row : rows) {
    // The field count follows the row, not the headers, so callers must keep the two equal.
    for (size_t i = 0; i < row.size(); ++i) out << (i ? "," : "") << CsvField(row[i].raw);
    out << "\n";
  }
}

std::optional<double> Quotient(std::optional<double> a, std::optional<double> b) {
  // A zero divisor yields no value rather than infinity or NaN, and the cell makers show it as
  // missing.
  if (!a || !b || *b == 0) return std::nullopt;
  return *a / *b;
}

}  // namespace outline2d::bench::report
