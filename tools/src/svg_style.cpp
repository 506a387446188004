#include "svg_style.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace outline2d::tool::svg {

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// A number followed by nothing but its unit: "2.5", "3px", "50%".
std::optional<std::pair<double, std::string>> NumberAndUnit(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  return std::make_pair(value, Lower(Trim(std::string_view(end, text.data() + text.size() - end))));
}

std::optional<double> ParseNumber(std::string_view text) {
  const auto parsed = NumberAndUnit(text);
  if (!parsed || !parsed->second.empty()) return std::nullopt;
  return parsed->first;
}

// An opacity: a number or a percentage, clamped to [0, 1].
std::optional<double> ParseOpacity(std::string_view text) {
  const auto parsed = NumberAndUnit(text);
  if (!parsed) return std::nullopt;
  if (parsed->second == "%") return std::clamp(parsed->first / 100, 0.0, 1.0);
  if (!parsed->second.empty()) return std::nullopt;
  return std::clamp(parsed->first, 0.0, 1.0);
}

// The value of a property set on `node` itself: its style declaration, else its attribute.
std::optional<std::string> Declared(const pugi::xml_node& node, const char* name) {
  const pugi::xml_attribute style = node.attribute("style");
  if (style) {
    std::optional<std::string> found;
    for (auto& [property, value] : ParseDeclarations(style.as_string())) {
      if (property == name) found = value;  // the last declaration wins
    }
    if (found) return found;
  }
  const pugi::xml_attribute attribute = node.attribute(name);
  if (attribute) return std::string(Trim(attribute.as_string()));
  return std::nullopt;
}

// Whether a paint value paints: "none" and "transparent" do not; colours, currentColor and
// references to gradients or patterns do. nullopt for a value that is not a paint.
std::optional<bool> ParsePaint(const std::string& value) {
  const std::string lower = Lower(value);
  if (lower.empty()) return std::nullopt;
  if (lower == "none" || lower == "transparent") return false;
  // rgba() and hsla() with a zero alpha paint nothing either.
  if ((lower.rfind("rgba(", 0) == 0 || lower.rfind("hsla(", 0) == 0) && lower.back() == ')') {
    const size_t comma = lower.rfind(',');
    if (comma != std::string::npos) {
      const auto alpha =
          ParseOpacity(std::string_view(lower).substr(comma + 1, lower.size() - comma - 2));
      if (alpha && *alpha == 0) return false;
    }
  }
  return true;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseDeclarations(std::string_view style) {
  std::vector<std::pair<std::string, std::string>> declarations;
  size_t begin = 0;
  while (begin < style.size()) {
    size_t end = style.find(';', begin);
    if (end == std::string_view::npos) end = style.size();
    const std::string_view declaration = style.substr(begin, end - begin);
    const size_t colon = declaration.find(':');
    if (colon != std::string_view::npos) {
      std::string_view value = Trim(declaration.substr(colon + 1));
      const size_t bang = value.find('!');
      if (bang != std::string_view::npos) value = Trim(value.substr(0, bang));
      declarations.emplace_back(Lower(Trim(declaration.substr(0, colon))), std::string(value));
    }
    begin = end + 1;
  }
  return declarations;
}

std::optional<double> ParseLength(std::string_view text, Axis axis, const Viewport& viewport) {
  const auto parsed = NumberAndUnit(text);
  if (!parsed) return std::nullopt;
  const auto& [value, unit] = *parsed;
  struct Unit {
    const char* name;
    double factor;
  };
  static constexpr Unit kUnits[] = {{"", 1},    {"px", 1},         {"pt", 96.0 / 72},
                                    {"pc", 16}, {"mm", 96 / 25.4}, {"cm", 96 / 2.54},
                                    {"in", 96}, {"em", 16},        {"ex", 8}};
  for (const Unit& known : kUnits) {
    if (unit == known.name) return value * known.factor;
  }
  if (unit == "%") {
    const double reference = axis == Axis::kX ? viewport.width
                             : axis == Axis::kY
                                 ? viewport.height
                                 : std::hypot(viewport.width, viewport.height) / std::sqrt(2.0);
    return value / 100 * reference;
  }
  return std::nullopt;
}

std::optional<std::string> OwnProperty(const pugi::xml_node& node, const char* name) {
  return Declared(node, name);
}

bool PaintsNothing(const pugi::xml_node& node) {
  const auto display = Declared(node, "display");
  if (display && Lower(*display) == "none") return true;
  const auto opacity = Declared(node, "opacity");
  if (opacity) {
    const auto value = ParseOpacity(*opacity);
    if (value && *value == 0) return true;
  }
  return false;
}

Paint ComputePaint(const pugi::xml_node& node, const Paint& parent, const Viewport& viewport) {
  Paint paint = parent;
  // Each property: its declared value, unless absent, "inherit" or malformed.
  const auto read = [&node](const char* name) -> std::optional<std::string> {
    auto value = Declared(node, name);
    if (value && Lower(*value) == "inherit") return std::nullopt;
    return value;
  };
  if (const auto value = read("fill")) {
    if (const auto paints = ParsePaint(*value)) paint.fill = *paints;
  }
  if (const auto value = read("fill-opacity")) {
    if (const auto opacity = ParseOpacity(*value); opacity && *opacity == 0) paint.fill = false;
  }
  if (const auto value = read("fill-rule")) {
    const std::string rule = Lower(*value);
    if (rule == "evenodd") paint.fillRule = prepare::FillRule::kEvenOdd;
    if (rule == "nonzero") paint.fillRule = prepare::FillRule::kNonZero;
  }
  if (const auto value = read("stroke")) {
    if (const auto paints = ParsePaint(*value)) paint.stroke = *paints;
  }
  if (const auto value = read("stroke-opacity")) {
    if (const auto opacity = ParseOpacity(*value); opacity && *opacity == 0) paint.stroke = false;
  }
  if (const auto value = read("stroke-width")) {
    if (const auto width = ParseLength(*value, Axis::kOther, viewport); width && *width >= 0) {
      paint.strokeStyle.width = *width;
    }
  }
  if (const auto value = read("stroke-linecap")) {
    const std::string cap = Lower(*value);
    if (cap == "butt") paint.strokeStyle.cap = prepare::LineCap::kButt;
    if (cap == "round") paint.strokeStyle.cap = prepare::LineCap::kRound;
    if (cap == "square") paint.strokeStyle.cap = prepare::LineCap::kSquare;
  }
  if (const auto value = read("stroke-linejoin")) {
    const std::string join = Lower(*value);
    // The newer joins fall back to miter where a renderer does not know them.
    if (join == "miter" || join == "miter-clip" || join == "arcs") {
      paint.strokeStyle.join = prepare::LineJoin::kMiter;
    }
    if (join == "round") paint.strokeStyle.join = prepare::LineJoin::kRound;
    if (join == "bevel") paint.strokeStyle.join = prepare::LineJoin::kBevel;
  }
  if (const auto value = read("stroke-miterlimit")) {
    if (const auto limit = ParseNumber(*value); limit && *limit >= 1) {
      paint.strokeStyle.miterLimit = *limit;
    }
  }
  if (const auto value = read("stroke-dasharray")) {
    const std::string dashes = Lower(*value);
    if (dashes == "none") {
      paint.dashed = false;
    } else {
      // A list whose lengths are all zero draws the stroke solid.
      bool anyLength = false, valid = !dashes.empty();
      size_t begin = 0;
      while (valid && begin < dashes.size()) {
        size_t end = dashes.find_first_of(", \t\n\r", begin);
        if (end == std::string::npos) end = dashes.size();
        if (end > begin) {
          const auto length = ParseLength(std::string_view(dashes).substr(begin, end - begin),
                                          Axis::kOther, viewport);
          valid = length && *length >= 0;
          anyLength = anyLength || (length && *length > 0);
        }
        begin = end + 1;
      }
      if (valid) paint.dashed = anyLength;
    }
  }
  if (const auto value = read("visibility")) {
    const std::string visibility = Lower(*value);
    if (visibility == "visible") paint.visible = true;
    if (visibility == "hidden" || visibility == "collapse") paint.visible = false;
  }
  return paint;
}

}  // namespace outline2d::tool::svg
