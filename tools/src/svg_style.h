// The painting properties of SVG elements as the reader needs them: where a property's value
// comes from (the style attribute over the presentation attribute, `inherit`, the parent),
// what it means for the area an element paints, and lengths with their units.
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
  bool dashed = false;  // a stroke-dasharray other than none
};

// The computed painting properties of `node` given its parent's; malformed values are ignored,
// as SVG asks, and leave the inherited value.
Paint ComputePaint(const pugi::xml_node& node, const Paint& parent, const Viewport& viewport);

// A property of `node` that is not inherited: the style attribute's declaration, else the
// attribute of that name.
std::optional<std::string> OwnProperty(const pugi::xml_node& node, const char* name);

// display: none, or an opacity of 0 (the element and everything in it paint nothing).
bool PaintsNothing(const pugi::xml_node& node);

}  // namespace outline2d::tool::svg
