// The painting properties of SVG elements as the reader needs them: where a property's value
// comes from (the style attribute, then the document's style sheets, then the presentation
// attribute; `inherit` and the parent), what it means for the area an element paints, and
// lengths with their units.
#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outline2d/prepare.h"

namespace outline2d::tool::svg {

// The declarations of a style attribute, in order: lower-case names, trimmed values without
// "!important".
std::vector<std::pair<std::string, std::string>> ParseDeclarations(std::string_view style);

// The width and height that percentages refer to.
struct Viewport {
  double width = 100, height = 100;
};

enum class Axis { kX, kY, kOther };

// A length in user units: a number with an optional unit (px, pt, pc, mm, cm, in, em, ex, %);
// a percentage is of the viewport's width (kX), height (kY) or normalised diagonal (kOther).
std::optional<double> ParseLength(std::string_view text, Axis axis, const Viewport& viewport);

// What an element paints with, after inheritance.
struct Paint {
  bool fill = true;  // painted with a colour, a gradient or a pattern
  prepare::FillRule fillRule = prepare::FillRule::kNonZero;
  bool stroke = false;
  prepare::Stroke strokeStyle;
  bool visible = true;  // visibility: hidden and collapse paint nothing, children may override
  std::vector<double> dashes;  // stroke-dasharray, an even count; empty: a solid stroke
  double dashOffset = 0;
};

// A property's value as declared on an element, and whether it is written in CSS syntax (from
// the style attribute or a sheet) rather than as a presentation attribute.
struct Declared {
  std::string value;
  bool css = false;
};

// The document's style: its <style> sheets and each element's style attribute.
//
// Sheets are read for rules whose selectors are compound selectors of a type, classes and an id
// (`path`, `.a`, `#b`, `rect.a.b`, `*`, lists of them), ordered by specificity and then by
// place; rules with other selectors (combinators, attributes, pseudo-classes) and at-rules are
// counted and left out.
class Styles {
 public:
  explicit Styles(const pugi::xml_node& root);

  // The value of property `name` declared on `node` itself.
  std::optional<Declared> declared(const pugi::xml_node& node, const char* name) const;

  // The computed painting properties of `node` given its parent's; malformed values are
  // ignored, as SVG asks, and leave the inherited value.
  Paint paint(const pugi::xml_node& node, const Paint& parent, const Viewport& viewport) const;

  // display: none, or an opacity of 0 (the element and everything in it paint nothing).
  bool paintsNothing(const pugi::xml_node& node) const;

  int unsupportedRules() const { return unsupportedRules_; }

 private:
  // One compound selector of a rule, with the rule's declarations.
  struct Rule {
    std::string type;  // empty: any element
    std::vector<std::string> classes;
    std::string id;
    int specificity = 0;
    int order = 0;
    std::vector<std::pair<std::string, std::string>> declarations;
  };
  bool matches(const Rule& rule, const pugi::xml_node& node) const;

  std::vector<Rule> rules_;
  int unsupportedRules_ = 0;
};

}  // namespace outline2d::tool::svg
