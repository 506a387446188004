/*
 * Works out how SVG elements are painted by combining style sheets, style attributes, presentation
 * attributes and inheritance. The Styles constructor walks the document once and leaves a list of
 * rules in ascending precedence; later lookups only read it. A property query goes through
 * declared(), which returns raw text, and paint() parses that text over a copy of the parent's
 * Paint. Callers must therefore compute a parent before its children. The text helpers return
 * nullopt for input they cannot read, and paint() then keeps the inherited value.
 */
#include "svg_style.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace outline2d::tool::svg {

namespace {

// Returns a view into the caller's characters, not a copy, so the underlying text must outlive the
// result. The cast to unsigned char is needed because std::isspace is undefined for negative char
// values, which UTF-8 bytes can be.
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
  // std::from_chars rejects a leading plus sign, so it is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  // Parsing stops at the first character that cannot continue the number. In "2em" the e is not
  // followed by digits, so it is no exponent: the value is 2 and "em" is left as the unit.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan", hence the finiteness check; a number out of range
  // arrives as an error code.
  if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  // The whole remainder becomes the unit, unchecked, so each caller has to reject what it does not
  // know. "3px 4px" gives 3 and the unit "px 4px", which no caller accepts.
  return std::make_pair(value, Lower(Trim(std::string_view(end, text.data() + text.size() - end))));
}

// For values that must be bare: "4" is read, "4px" and "4%" are not.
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
    // Only the first colon separates name from value, so later ones stay in the value. A piece
    // without a colon, such as the empty one between two semicolons, is skipped. " Fill : RED
    // !important" yields the name "fill" and the value "RED", its case kept.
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

// Negative lengths are returned as they are; callers that need a range check it themselves.
std::optional<double> ParseLength(std::string_view text, Axis axis, const Viewport& viewport) {
  const auto parsed = NumberAndUnit(text);
  if (!parsed) return std::nullopt;
  const auto& [value, unit] = *parsed;
  struct Unit {
    const char* name;
    double factor;
  };
  // Factors to user units at 96 to the inch, so "72pt" is 96. An em is a fixed 16 and an ex a
  // fixed 8, whatever font size the element has. The empty unit stands for a plain number.
  static constexpr Unit kUnits[] = {{"", 1},    {"px", 1},         {"pt", 96.0 / 72},
                                    {"pc", 16}, {"mm", 96 / 25.4}, {"cm", 96 / 2.54},
                                    {"in", 96}, {"em", 16},        {"ex", 8}};
  for (const Unit& known : kUnits) {
    if (unit == known.name) return value * known.factor;
  }
  if (unit == "%") {
    // For a 300 by 400 viewport the diagonal is 500, and divided by the square root of 2 about
    // 353.55; "50%" is then 150 for kX, 200 for kY and about 176.78 for kOther.
    const double reference = axis == Axis::kX ? viewport.width
                             : axis == Axis::kY
                                 ? viewport.height
                                 : std::hypot(viewport.width, viewport.height) / std::sqrt(2.0);
    return value / 100 * reference;
  }
  return std::nullopt;
}

namespace {

// Drops a namespace prefix, so "svg:rect" and "rect" compare equal.
std::string LocalName(const pugi::xml_node& node) {
  const std::string name = node.name();
  const auto colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

// Bytes from 0x80 up count as name characters, which keeps multi-byte UTF-8 names in one piece.
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// A compound selector ("rect.a#b"), or nullopt for one this reader does not match.
struct Compound {
  std::string type;
  std::vector<std::string> classes;
  std::string id;
};
std::optional<Compound> ParseSelector(std::string_view text) {
  text = Trim(text);
  Compound compound;
  size_t i = 0;
  // Consumes the longest run of name characters at i and may return an empty string, which the
  // loop below takes as a failure.
  const auto name = [&]() {
    const size_t begin = i;
    while (i < text.size() && IsNameChar(text[i])) ++i;
    return std::string(text.substr(begin, i - begin));
  };
  // A star leaves the type empty, just as a selector without a type does; an empty type matches
  // any element.
  if (i < text.size() && text[i] == '*') {
    ++i;
  } else {
    compound.type = name();
  }
  // Each pass takes one mark and the name after it: "rect.a#b" gives type "rect", class "a" and id
  // "b". Combinators, pseudo-classes, attribute brackets and a second id end in nullopt, because
  // the mark is not one handled here or no name follows it.
  while (i < text.size()) {
    const char c = text[i++];
    const std::string part = name();
    if (part.empty()) return std::nullopt;
    if (c == '.') {
      compound.classes.push_back(part);
    } else if (c == '#' && compound.id.empty()) {
      compound.id = part;
    } else {
      return std::nullopt;
    }
  }
  if (text.empty()) return std::nullopt;
  return compound;
}

// The text of a sheet without its comments.
std::string WithoutComments(std::string_view sheet) {
  std::string text;
  size_t i = 0;
  while (i < sheet.size()) {
    if (sheet.compare(i, 2, "/*") == 0) {
      const size_t end = sheet.find("*/", i + 2);
      // An unclosed comment swallows the rest of the sheet.
      if (end == std::string_view::npos) break;
      i = end + 2;
    } else {
      text += sheet[i++];
    }
  }
  return text;
}

}  // namespace

Styles::Styles(const pugi::xml_node& root) {
  // An explicit stack instead of recursion, so deep nesting does not use up the call stack.
  std::vector<pugi::xml_node> pending{root};
  int order = 0;
  while (!pending.empty()) {
    const pugi::xml_node node = pending.back();
    pending.pop_back();
    // Children are pushed last to first so that they are popped first to last. Sheets are then met
    // in document order, which `order` relies on to settle equal specificity.
    for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling()) {
      if (child.type() == pugi::node_element) pending.push_back(child);
    }
    if (LocalName(node) != "style") continue;
    const std::string type = node.attribute("type").as_string();
    // A missing or empty type attribute is taken as CSS.
    if (!type.empty() && Lower(type) != "text/css") continue;
    std::string sheet;
    // The text may be split over several child nodes, so the pieces are joined before parsing.
    for (const pugi::xml_node& text : node.children()) sheet += text.value();
    sheet = WithoutComments(sheet);
    size_t i = 0;
    while (i < sheet.size()) {
      const size_t open = sheet.find('{', i);
      if (open == std::string::npos) break;
      const std::string_view prelude = Trim(std::string_view(sheet).substr(i, open - i));
      // The block's end, past nested blocks (an at-rule such as @media holds rules); an
      // unclosed block runs to the end of the sheet.
      size_t close = open + 1;
      int depth = 1;
      // The break leaves `close` on the matching brace. For "a{b:c}" open is 1 and close is 5, so
      // the block is the three characters from 2. When unclosed, close equals the sheet's size and
      // the outer loop ends after this block.
      for (; close < sheet.size(); ++close) {
        depth += sheet[close] == '{' ? 1 : sheet[close] == '}' ? -1 : 0;
        if (depth == 0) break;
      }
      const std::string_view block = std::string_view(sheet).substr(open + 1, close - open - 1);
      i = close + 1;
      // An at-rule counts once, however many rules its block holds.
      if (!prelude.empty() && prelude.front() == '@') {
        ++unsupportedRules_;
        continue;
      }
      const auto declarations = ParseDeclarations(block);
      size_t begin = 0;
      // The comparison includes the end so that an empty prelude, or the empty piece after a
      // trailing comma, still goes to ParseSelector and is counted as unsupported. std::min turns
      // npos into the end of the prelude.
      while (begin <= prelude.size()) {
        const size_t end = std::min(prelude.find(',', begin), prelude.size());
        const auto compound = ParseSelector(prelude.substr(begin, end - begin));
        if (compound) {
          // Every selector in a list becomes its own rule with its own copy of the declarations,
          // since specificity differs per selector. "rect.a#b" scores 10000 + 100 + 1 = 10101; an
          // id outweighs classes as long as a selector has fewer than 100 of them.
          Rule rule{compound->type, compound->classes, compound->id, 0, order++, declarations};
          rule.specificity = (rule.id.empty() ? 0 : 10000) +
                             100 * static_cast<int>(rule.classes.size()) + !rule.type.empty();
          rules_.push_back(std::move(rule));
        } else {
          ++unsupportedRules_;
        }
        begin = end + 1;
      }
    }
  }
  // declared() depends on this order: it searches from the back and stops at the first hit.
  std::stable_sort(rules_.begin(), rules_.end(), [](const Rule& a, const Rule& b) {
    return a.specificity != b.specificity ? a.specificity < b.specificity : a.order < b.order;
  });
}

// All parts of the selector must hold. A missing attribute reads as an empty string, which never
// equals a wanted id or class because ParseSelector rejects empty names.
bool Styles::matches(const Rule& rule, const pugi::xml_node& node) const {
  if (!rule.type.empty() && rule.type != LocalName(node)) return false;
  if (!rule.id.empty() && rule.id != node.attribute("id").as_string()) return false;
  if (rule.classes.empty()) return true;
  const std::string classes = node.attribute("class").as_string();
  for (const std::string& wanted : rule.classes) {
    bool found = false;
    size_t begin = 0;
    // Compares whole words of the class attribute, so "a" does not match "ab". Repeated blanks
    // give empty words, which match nothing.
    while (!found && begin < classes.size()) {
      size_t end = classes.find_first_of(" \t\n\r", begin);
      if (end == std::string::npos) end = classes.size();
      found = classes.compare(begin, end - begin, wanted) == 0 && end - begin == wanted.size();
      begin = end + 1;
    }
    if (!found) return false;
  }
  return true;
}

// Looks at the node alone, never at its ancestors. The name must be lower case, as
// ParseDeclarations lowers the names it is compared with. A style attribute or a matching rule
// that lacks the property does not end the search; the next source is tried.
std::optional<Declared> Styles::declared(const pugi::xml_node& node, const char* name) const {
  const pugi::xml_attribute style = node.attribute("style");
  if (style) {
    std::optional<Declared> found;
    for (auto& [property, value] : ParseDeclarations(style.as_string())) {
      if (property == name) found = Declared{value, true};  // the last declaration wins
    }
    if (found) return found;
  }
  // Rules in ascending precedence: the last match wins.
  for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
    if (!matches(*rule, node)) continue;
    // Backwards here too, so that of two declarations in one block the later wins.
    for (auto it = rule->declarations.rbegin(); it != rule->declarations.rend(); ++it) {
      if (it->first == name) return Declared{it->second, true};
    }
  }
  const pugi::xml_attribute attribute = node.attribute(name);
  if (attribute) return Declared{std::string(Trim(attribute.as_string())), false};
  return std::nullopt;
}

bool Styles::paintsNothing(const pugi::xml_node& node) const {
  const auto display = declared(node, "display");
  if (display && Lower(display->value) == "none") return true;
  const auto opacity = declared(node, "opacity");
  if (opacity) {
    // Clamping makes a negative opacity count as 0, and "0%" does as well. A value that does not
    // parse is ignored.
    const auto value = ParseOpacity(opacity->value);
    if (value && *value == 0) return true;
  }
  return false;
}

Paint Styles::paint(const pugi::xml_node& node, const Paint& parent,
                    const Viewport& viewport) const {
  // Whatever is not overwritten below stays inherited.
  Paint paint = parent;
  // Each property: its declared value, unless absent, "inherit" or malformed.
  const auto read = [&](const char* name) -> std::optional<std::string> {
    auto value = declared(node, name);
    if (!value || Lower(value->value) == "inherit") return std::nullopt;
    return value->value;
  };
  if (const auto value = read("fill")) {
    if (const auto paints = ParsePaint(*value)) paint.fill = *paints;
  }
  // Must follow "fill", which may set the flag to true; an opacity can only clear it. The stroke
  // pair below keeps the same order.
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
    // A width of 0 is accepted and stored; a negative one is ignored.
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
    // Limits below 1 are ignored, and so is a number with a unit.
    if (const auto limit = ParseNumber(*value); limit && *limit >= 1) {
      paint.strokeStyle.miterLimit = *limit;
    }
  }
  if (const auto value = read("stroke-dasharray")) {
    if (Lower(*value) == "none") {
      paint.dashes.clear();
    } else {
      // Lengths separated by commas or white space; an odd list is repeated to make it even,
      // and a list of zeros, like a malformed one, leaves the stroke solid.
      std::vector<double> dashes;
      bool valid = true;
      double sum = 0;
      size_t begin = 0;
      const std::string& list = *value;
      while (valid && begin < list.size()) {
        size_t end = list.find_first_of(", \t\n\r", begin);
        if (end == std::string::npos) end = list.size();
        // A comma followed by a space gives an empty piece, which is passed over: "5, 3" holds two
        // lengths.
        if (end > begin) {
          const auto length = ParseLength(std::string_view(list).substr(begin, end - begin),
                                          Axis::kOther, viewport);
          valid = length && *length >= 0;
          if (valid) {
            dashes.push_back(*length);
            sum += *length;
          }
        }
        begin = end + 1;
      }
      // A valid list whose sum is 0, including an empty one, clears the inherited dashes. An
      // invalid list enters neither branch and leaves the parent's dashes in place.
      if (valid && sum > 0) {
        if (dashes.size() % 2 != 0) dashes.insert(dashes.end(), dashes.begin(), dashes.end());
        paint.dashes = std::move(dashes);
      } else if (valid) {
        paint.dashes.clear();
      }
    }
  }
  if (const auto value = read("stroke-dashoffset")) {
    // Unlike widths and dashes, an offset may be negative.
    if (const auto offset = ParseLength(*value, Axis::kOther, viewport)) paint.dashOffset = *offset;
  }
  // Held in the inherited Paint, so a child can turn itself visible again under a hidden parent,
  // which display "none" in paintsNothing() does not provide for.
  if (const auto value = read("visibility")) {
    const std::string visibility = Lower(*value);
    if (visibility == "visible") paint.visible = true;
    if (visibility == "hidden" || visibility == "collapse") paint.visible = false;
  }
  return paint;
}

}  // namespace outline2d::tool::svg
