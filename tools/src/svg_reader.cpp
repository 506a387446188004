#include "svg_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <pugixml.hpp>
#include <set>

#include "errors.h"
#include "shapes.h"
#include "svg_geometry.h"

namespace outline2d::tool {

namespace {

using svg::Affine;
using svg::Vec;

// Elements that draw nothing themselves and whose content is not drawn where it stands.
const std::set<std::string> kSkippedElements = {
    "defs",           "title",  "desc",    "metadata",
    "style",          "script", "symbol",  "clipPath",
    "mask",           "marker", "pattern", "linearGradient",
    "radialGradient", "filter", "font",    "font-face",
    "cursor",         "view",   "animate", "animateTransform",
    "animateMotion",  "set"};
const std::set<std::string> kContainers = {"svg", "g", "a", "switch"};

class SvgReader {
 public:
  SvgReader(const std::string& text, const std::string& file, double tolerance)
      : text_(text), file_(file), tolerance_(tolerance) {}

  Input read() {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text_.data(), text_.size());
    if (!parsed) {
      Refuse(file_, "line " + std::to_string(lineOf(parsed.offset)) +
                        ": not valid XML: " + parsed.description());
    }
    const pugi::xml_node root = document.document_element();
    if (localName(root) != "svg") {
      Refuse(file_, "not an SVG file: the root element is <" + std::string(root.name()) + ">");
    }
    // Read with y up.
    walk(root, Affine{1, 0, 0, -1, 0, 0});
    if (input_.shapes.empty()) Refuse(file_, "no shapes: the SVG draws no outline");
    return std::move(input_);
  }

 private:
  int lineOf(ptrdiff_t offset) const {
    const auto end = text_.begin() + std::clamp<ptrdiff_t>(offset, 0, text_.size());
    return 1 + static_cast<int>(std::count(text_.begin(), end, '\n'));
  }

  // "line 12: <rect>"
  std::string where(const pugi::xml_node& node) const {
    return "line " + std::to_string(lineOf(node.offset_debug())) + ": <" + node.name() + ">";
  }

  [[noreturn]] void refuse(const pugi::xml_node& node, const std::string& what) const {
    Refuse(file_, where(node) + ": " + what);
  }

  // The element's name without an "svg:" prefix; empty for elements of other vocabularies.
  static std::string localName(const pugi::xml_node& node) {
    const std::string name = node.name();
    const auto colon = name.find(':');
    if (colon == std::string::npos) return name;
    return name.compare(0, colon, "svg") == 0 ? name.substr(colon + 1) : std::string();
  }

  bool hidden(const pugi::xml_node& node) const {
    if (std::strcmp(node.attribute("display").as_string(), "none") == 0) return true;
    const std::string style = node.attribute("style").as_string();
    std::string compact;
    std::copy_if(style.begin(), style.end(), std::back_inserter(compact),
                 [](char c) { return c != ' '; });
    return compact.find("display:none") != std::string::npos;
  }

  Affine transformOf(const pugi::xml_node& node, const Affine& outer) const {
    const pugi::xml_attribute attribute = node.attribute("transform");
    if (!attribute) return outer;
    std::string error;
    const auto local = svg::ParseTransform(attribute.as_string(), error);
    if (!local) refuse(node, error);
    return local->then(outer);
  }

  void walk(const pugi::xml_node& node, const Affine& outer) {
    for (const pugi::xml_node& child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      const std::string name = localName(child);
      if (name.empty() || kSkippedElements.contains(name) || hidden(child)) continue;
      Affine toOutput = transformOf(child, outer);
      if (kContainers.contains(name)) {
        if (name == "svg") {
          toOutput =
              Affine{1, 0, 0, 1, length(child, "x", 0), length(child, "y", 0)}.then(toOutput);
        }
        walk(child, toOutput);
      } else {
        readShape(child, name, toOutput);
      }
    }
  }

  // A length attribute: a plain number or one in px.
  double length(const pugi::xml_node& node, const char* name, std::optional<double> fallback) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) {
      if (!fallback) refuse(node, std::string("the attribute ") + name + " is missing");
      return *fallback;
    }
    std::string text = attribute.as_string();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "px") == 0) {
      text.resize(text.size() - 2);
    }
    std::string error;
    const auto numbers = svg::ParseNumberList(text, error);
    if (!numbers || numbers->size() != 1) {
      refuse(node, std::string(name) + "=\"" + attribute.as_string() +
                       "\" is not a finite number in user units or px");
    }
    return numbers->front();
  }

  void readShape(const pugi::xml_node& node, const std::string& name, const Affine& toOutput) {
    if (name == "polygon" || name == "polyline") {
      addPoints(node, name == "polygon", toOutput);
    } else if (name == "rect") {
      addRect(node, toOutput);
    } else if (name == "circle") {
      const double r = length(node, "r", std::nullopt);
      addEllipse(node, r, r, toOutput);
    } else if (name == "ellipse") {
      addEllipse(node, length(node, "rx", std::nullopt), length(node, "ry", std::nullopt),
                 toOutput);
    } else if (name == "line") {
      add(node, "",
          {toOutput.apply({length(node, "x1", 0), length(node, "y1", 0)}),
           toOutput.apply({length(node, "x2", 0), length(node, "y2", 0)})},
          false);
    } else if (name == "path") {
      addPath(node, toOutput);
    } else {
      refuse(node,
             "unsupported element (the tool reads polygon, polyline, rect, circle, "
             "ellipse, line and path, in svg, g, a and switch)");
    }
  }

  void addPoints(const pugi::xml_node& node, bool closed, const Affine& toOutput) {
    std::string error;
    const auto numbers = svg::ParseNumberList(node.attribute("points").as_string(), error);
    if (!numbers) refuse(node, "points: " + error);
    if (numbers->size() % 2 != 0) refuse(node, "points: an odd number of coordinates");
    std::vector<Vec> points;
    for (size_t i = 0; i < numbers->size(); i += 2) {
      points.push_back(toOutput.apply({(*numbers)[i], (*numbers)[i + 1]}));
    }
    add(node, "", points, closed);
  }

  void addRect(const pugi::xml_node& node, const Affine& toOutput) {
    const double x = length(node, "x", 0), y = length(node, "y", 0);
    const double w = length(node, "width", std::nullopt), h = length(node, "height", std::nullopt);
    if (w <= 0 || h <= 0) refuse(node, "degenerate ring: width and height must be positive");
    const bool hasRx = node.attribute("rx"), hasRy = node.attribute("ry");
    double rx = hasRx ? length(node, "rx", 0) : 0, ry = hasRy ? length(node, "ry", 0) : 0;
    if (hasRx && !hasRy) ry = rx;
    if (hasRy && !hasRx) rx = ry;
    rx = std::clamp(rx, 0.0, w / 2);
    ry = std::clamp(ry, 0.0, h / 2);
    std::vector<Vec> points;
    if (rx == 0 || ry == 0) {
      points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
      for (Vec& p : points) p = toOutput.apply(p);
    } else {
      constexpr double kQuarter = std::numbers::pi / 2;
      const Vec centres[4] = {
          {x + w - rx, y + ry}, {x + w - rx, y + h - ry}, {x + rx, y + h - ry}, {x + rx, y + ry}};
      for (int corner = 0; corner < 4; ++corner) {
        const auto arc = svg::FlattenArc(centres[corner], rx, ry, 0, (corner - 1) * kQuarter,
                                         kQuarter, toOutput, tolerance_);
        points.insert(points.end(), arc.begin(), arc.end());
      }
    }
    add(node, "", points, true);
  }

  void addEllipse(const pugi::xml_node& node, double rx, double ry, const Affine& toOutput) {
    if (rx <= 0 || ry <= 0) refuse(node, "degenerate ring: the radius must be positive");
    const Vec centre{length(node, "cx", 0), length(node, "cy", 0)};
    auto points = svg::FlattenArc(centre, rx, ry, 0, 0, 2 * std::numbers::pi, toOutput, tolerance_);
    points.pop_back();  // the last point repeats the first
    add(node, "", points, true);
  }

  void addPath(const pugi::xml_node& node, const Affine& toOutput) {
    std::string error;
    const auto subpaths =
        svg::ParsePathData(node.attribute("d").as_string(), toOutput, tolerance_, error);
    if (!subpaths) refuse(node, "d: " + error);
    for (size_t i = 0; i < subpaths->size(); ++i) {
      const svg::Subpath& sub = (*subpaths)[i];
      const bool endsAtStart = sub.points.size() > 2 &&
                               sub.points.front().x == sub.points.back().x &&
                               sub.points.front().y == sub.points.back().y;
      add(node, subpaths->size() > 1 ? "subpath " + std::to_string(i) : "", sub.points,
          sub.closed || endsAtStart);
    }
  }

  void add(const pugi::xml_node& node, const std::string& part, const std::vector<Vec>& points,
           bool closed) {
    const std::string label = part.empty() ? where(node) : where(node) + ", " + part;
    std::vector<Point2> converted;
    converted.reserve(points.size());
    for (const Vec& p : points) {
      converted.push_back({ToCoordinate(p.x, file_, label), ToCoordinate(p.y, file_, label)});
    }
    input_.shapes.push_back(TidyShape(std::move(converted), closed, file_, label));
  }

  const std::string& text_;
  std::string file_;
  double tolerance_;
  Input input_{file_, InputKind::kOutlines, {}, {}, {}};
};

}  // namespace

Input ReadSvgInput(const std::string& text, const std::string& file, double tolerance) {
  return SvgReader(text, file, tolerance).read();
}

}  // namespace outline2d::tool
