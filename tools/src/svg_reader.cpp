/*
 * Turns the text of an SVG file into one drawing input, in two passes. The first parses the XML,
 * indexes ids and style rules, then walks the tree from the root, handing transform, paint and
 * viewport down by value and storing shapes as path commands in pending_. The second, finish,
 * measures what will be painted, settles the tolerance and only then flattens the curves, because
 * the default tolerance depends on the size of the whole drawing. Refuse gives up on the file,
 * while SkipElement gives up on one element; what is left out is tallied in skipped_ for a closing
 * warning.
 */
#include "svg_reader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <unordered_map>

#include "errors.h"
#include "shapes.h"
#include "svg_geometry.h"
#include "svg_style.h"

namespace outline2d::tool {

namespace {

using svg::Affine;
using svg::Axis;
using svg::PathCommand;
using svg::Vec;
using svg::Viewport;

// The most dashes a stroke is cut into before it is drawn solid instead.
constexpr size_t kMaxDashes = 100000;

// Elements that paint nothing where they stand: definitions, metadata, resources, animation.
const std::set<std::string> kNeverDrawn = {
    "defs",           "title",         "desc",    "metadata",
    "style",          "script",        "symbol",  "clipPath",
    "mask",           "marker",        "pattern", "linearGradient",
    "radialGradient", "filter",        "font",    "font-face",
    "cursor",         "view",          "animate", "animateTransform",
    "animateMotion",  "animateColor",  "set",     "solidcolor",
    "hatch",          "missing-glyph", "glyph",   "color-profile"};
// These names go to readShape, whose last branch takes whatever is left as a line; a name added
// here needs its own branch there.
const std::set<std::string> kShapes = {"path", "rect",     "circle", "ellipse",
                                       "line", "polyline", "polygon"};
// Elements a browser paints that this reader cannot turn into outlines, with the reason.
const std::map<std::string, std::string> kNotDrawable = {
    {"text", "text is not drawn"},
    {"image", "images are not drawn"},
    {"foreignObject", "foreign content is not drawn"},
    {"video", "video is not drawn"},
    {"canvas", "canvas is not drawn"},
    {"iframe", "embedded documents are not drawn"}};

// What is inherited and fixed along the way down the tree.
struct Context {
  // Already includes the element's own transform once drawElement has composed it.
  Affine toOutput;  // this element's user units to the output
  svg::Paint paint;
  // The size percentages resolve against; enterViewport replaces it for the content of a nested
  // viewport.
  Viewport viewport;
  // Grows by one per element entered, and by one more for a symbol or svg drawn through a use;
  // drawElement holds it against kMaxSvgDepth.
  int depth = 0;
};

// An element whose geometry is known, flattened once the tolerance is.
struct Pending {
  // In the element's own units, not yet mapped by toOutput, so that a stroke can still be made
  // where its width is measured.
  std::vector<PathCommand> commands;
  Affine toOutput;
  svg::Paint paint;
  bool canFill = true;  // a line has no inside
  // Worked out while reading, for the messages finish may need later.
  std::string where;
  // A handle into the parsed document, which is local to read(); it holds good because finish runs
  // before read() returns.
  pugi::xml_node node;
};

// Leaves the element being read; the reader goes on with the next one.
struct SkipElement {};

// One object reads one file once: the id index, the tallies and the element count are not reset
// between reads, and the node handles it keeps point into a document that ends with read().
class SvgReader {
 public:
  SvgReader(const std::string& text, const std::string& file, const SvgOptions& options)
      : text_(text), file_(file), options_(options) {}

  // The order matters: ids and styles must be in place before drawElement, since a use may point
  // forward in the file and every element drawn asks the styles for its paint.
  Input read() {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(text_.data(), text_.size(), pugi::parse_default, pugi::encoding_auto);
    // The parser's offset is turned into a line number by counting the newlines before it.
    if (!parsed) {
      Refuse(file_, "line " + std::to_string(lineOf(parsed.offset)) +
                        ": not valid XML: " + parsed.description());
    }
    const pugi::xml_node root = document.document_element();
    if (localName(root) != "svg") {
      Refuse(file_, "not an SVG file: the root element is <" + std::string(root.name()) + ">");
    }
    indexIds(root);
    styles_.emplace(root);
    // Rules that cannot be matched are not tied to an element, so they bypass problem() and enter
    // the tally as one entry with their count.
    if (styles_->unsupportedRules() > 0) {
      const int count = styles_->unsupportedRules();
      if (options_.strict) {
        Refuse(file_, "style sheet: " + std::to_string(count) +
                          " rules with selectors the tool does not match");
      }
      skipped_.emplace_back("<style>: rules with selectors the tool does not match", count);
    }
    Context context;
    // SVG's y axis points down; this start maps (10, 20) to (10, -20), and every later transform
    // is composed in front of it.
    context.toOutput = Affine{1, 0, 0, -1, 0, 0};  // read with y up
    context.viewport = rootViewport(root);
    // Passing true keeps the root out of enterViewport: its viewBox serves for percentages but
    // does not scale the output, which stays in the root's user units.
    drawElement(root, context, true);
    return finish();
  }

 private:
  // ---- where, and what went wrong -------------------------------------------------------------

  int lineOf(ptrdiff_t offset) const {
    const auto end = text_.begin() + std::clamp<ptrdiff_t>(offset, 0, text_.size());
    return 1 + static_cast<int>(std::count(text_.begin(), end, '\n'));
  }

  // "line 12: <rect>". The line is exact for UTF-8 input; pugixml reports offsets into its own
  // converted text otherwise.
  std::string where(const pugi::xml_node& node) const {
    return "line " + std::to_string(lineOf(node.offset_debug())) + ": <" + node.name() + ">";
  }

  // A piece that cannot be drawn: refused under --strict, otherwise counted under `reason` for
  // the warning and left out.
  void problem(const pugi::xml_node& node, const std::string& detail, const std::string& reason) {
    if (options_.strict) Refuse(file_, where(node) + ": " + detail);
    // Pieces are grouped by element name and reason, not by detail, so that two rects with
    // different bad lengths share one entry with a count of 2.
    std::string key = "<";
    key += node.name();
    key += ">: ";
    key += reason;
    // A linear search over a vector keeps the reasons in the order they were first met, which is
    // the order the summary prints them.
    auto found = std::find_if(skipped_.begin(), skipped_.end(),
                              [&key](const auto& entry) { return entry.first == key; });
    if (found == skipped_.end()) {
      skipped_.emplace_back(key, 1);
    } else {
      ++found->second;
    }
  }
  [[noreturn]] void skip(const pugi::xml_node& node, const std::string& detail,
                         const std::string& reason) {
    // Under --strict this call already refuses the file; otherwise the throw unwinds to the
    // nearest drawElement, whose siblings are then still drawn.
    problem(node, detail, reason);
    throw SkipElement{};
  }

  // The element's name without an "svg:" prefix; empty for elements of other vocabularies.
  static std::string localName(const pugi::xml_node& node) {
    // "svg:rect" gives "rect", "rect" stays as it is, and "foo:rect" gives an empty name, which
    // drawElement and drawSwitch pass over without a warning.
    const std::string name = node.name();
    const auto colon = name.find(':');
    if (colon == std::string::npos) return name;
    return name.compare(0, colon, "svg") == 0 ? name.substr(colon + 1) : std::string();
  }

  // ---- structure ------------------------------------------------------------------------------

  void indexIds(const pugi::xml_node& root) {
    // Iterative, so that a deep document cannot exhaust the stack here.
    std::vector<pugi::xml_node> pending{root};
    while (!pending.empty()) {
      const pugi::xml_node node = pending.back();
      pending.pop_back();
      const pugi::xml_attribute id = node.attribute("id");
      if (id) ids_.emplace(id.as_string(), node);
      for (const pugi::xml_node& child : node.children()) {
        if (child.type() == pugi::node_element) pending.push_back(child);
      }
    }
  }

  // What percentages at the top refer to: the root's viewBox, else its width and height, else
  // 100 × 100. Only the shapes' own lengths are checked; a malformed size here is ignored.
  Viewport rootViewport(const pugi::xml_node& root) {
    // The viewBox wins over width and height, since its units are the ones the shapes are written
    // in.
    if (const auto box = viewBox(root)) return {box->width, box->height};
    const Viewport fallback;
    // Percentages on the root have no outer viewport, so they are taken of the fallback. An
    // absent, unreadable, zero or negative size gives `otherwise`.
    const auto size = [&](const char* name, Axis axis, double otherwise) {
      const auto value = svg::ParseLength(root.attribute(name).as_string(), axis, fallback);
      return value && *value > 0 ? *value : otherwise;
    };
    return {size("width", Axis::kX, fallback.width), size("height", Axis::kY, fallback.height)};
  }

  // The sides are never negative, but may be zero: viewBox() lets that through, and whoever
  // divides by them must test first, as enterViewport does.
  struct ViewBox {
    double x, y, width, height;
  };
  // The viewBox attribute; nullopt when absent or malformed (which SVG ignores).
  std::optional<ViewBox> viewBox(const pugi::xml_node& node) {
    const pugi::xml_attribute attribute = node.attribute("viewBox");
    if (!attribute) return std::nullopt;
    std::string error;
    // The error text is dropped on purpose: a malformed viewBox counts as none and is not
    // reported.
    const auto numbers = svg::ParseNumberList(attribute.as_string(), error);
    if (!numbers || numbers->size() != 4 || (*numbers)[2] < 0 || (*numbers)[3] < 0) {
      return std::nullopt;
    }
    return ViewBox{(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]};
  }

  // The map from a viewBox onto a viewport at (x, y) of size w × h, as preserveAspectRatio
  // asks (default xMidYMid meet).
  static Affine ViewBoxTransform(const ViewBox& box, double x, double y, double w, double h,
                                 const std::string& aspect) {
    // Needs a box whose sides are not zero. With align "none" these two scales stand as they are
    // and the box is stretched to fit.
    double sx = w / box.width, sy = h / box.height;
    std::string align = "xMidYMid";
    bool slice = false;
    {
      size_t begin = 0;
      std::vector<std::string> words;
      while (begin < aspect.size()) {
        // The last word has no space after it: find gives npos, min turns that into the end of the
        // text, and begin then passes the end and stops the loop.
        const size_t end = std::min(aspect.find(' ', begin), aspect.size());
        if (end > begin) words.push_back(aspect.substr(begin, end - begin));
        begin = end + 1;
      }
      // A leading "defer" is dropped so that the alignment is always the first word and meet or
      // slice the second.
      if (!words.empty() && words.front() == "defer") words.erase(words.begin());
      if (!words.empty()) align = words[0];
      slice = words.size() > 1 && words[1] == "slice";
    }
    double tx = x - box.x * sx, ty = y - box.y * sy;
    if (align != "none") {
      // One scale for both axes keeps the proportions: the smaller fits the whole box in, the
      // larger covers the viewport. A 100 × 50 box in a 200 × 200 viewport has scales 2 and 4, so
      // meet takes 2 and slice takes 4.
      const double s = slice ? std::max(sx, sy) : std::min(sx, sy);
      sx = sy = s;
      tx = x - box.x * s;
      ty = y - box.y * s;
      // The room left over on each axis. In that example meet leaves 0 and 100, so YMid moves the
      // box down by 50; slice leaves -200 and 0, so xMid moves it left by 100. With xMin or YMin
      // nothing is added and the box stays at the near edge.
      const double spareX = w - box.width * s, spareY = h - box.height * s;
      if (align.find("xMid") != std::string::npos) tx += spareX / 2;
      if (align.find("xMax") != std::string::npos) tx += spareX;
      if (align.find("YMid") != std::string::npos) ty += spareY / 2;
      if (align.find("YMax") != std::string::npos) ty += spareY;
    }
    return Affine{sx, 0, 0, sy, tx, ty};
  }

  // The transform attribute, or the CSS transform property from the style attribute or a
  // sheet.
  Affine ownTransform(const pugi::xml_node& node) {
    const auto declared = styles_->declared(node, "transform");
    if (!declared || declared->value == "none") return Affine{};
    std::string error;
    // The attribute and the CSS property have different grammars, so where the value was declared
    // decides how it is read.
    const auto local = svg::ParseTransform(declared->value, error, declared->css);
    if (!local) skip(node, error, "malformed transform, element left out");
    return *local;
  }

  // The conditional attributes: an element that asks for extensions this reader has none of,
  // or for a language other than English, is not drawn.
  static bool Applies(const pugi::xml_node& node) {
    // The mere presence of the attribute is enough, whatever its value.
    if (node.attribute("requiredExtensions")) return false;
    const pugi::xml_attribute languages = node.attribute("systemLanguage");
    if (!languages) return true;
    const std::string list = languages.as_string();
    size_t begin = 0;
    while (begin < list.size()) {
      size_t end = std::min(list.find(',', begin), list.size());
      std::string tag = list.substr(begin, end - begin);
      // For a tag of nothing but white space the search gives npos, which erases it all; the empty
      // tag then matches nothing.
      tag.erase(0, tag.find_first_not_of(" \t\n\r"));
      // Matches "en" itself or a tag starting with "en-": the list "fr, en-GB" applies through its
      // second tag, while "eng" does not.
      if (tag == "en" || tag.rfind("en-", 0) == 0) return true;
      begin = end + 1;
    }
    return false;
  }

  // Children are drawn in document order, each with the same unchanged context, so nothing one
  // child sets reaches the next.
  void drawChildren(const pugi::xml_node& node, const Context& context) {
    for (const pugi::xml_node& child : node.children()) {
      if (child.type() == pugi::node_element) drawElement(child, context);
    }
  }

  // The single way into an element, and the place where SkipElement is caught. It works on a copy
  // of `outer`, so an element thrown out halfway leaves no trace in its parent's context.
  void drawElement(const pugi::xml_node& node, const Context& outer, bool root = false) {
    const std::string name = localName(node);
    if (name.empty() || kNeverDrawn.contains(name)) return;
    if (outer.depth >= kMaxSvgDepth) {
      Refuse(file_, where(node) + ": elements nested deeper than " + std::to_string(kMaxSvgDepth) +
                        " levels");
    }
    // Counted per drawing, not per element in the file, because a small file can ask for a lot:
    // ten groups, each using the next one twice, come to 1024 copies of the last. The depth limit
    // alone would not bound that.
    if (++elementCount_ > kMaxSvgElements) {
      Refuse(file_, "more than " + std::to_string(kMaxSvgElements) +
                        " elements to draw, counting every use of a referenced one");
    }
    if (!Applies(node) || styles_->paintsNothing(node)) return;
    try {
      Context context = outer;
      context.depth += 1;
      // The element's own transform comes first, then the outer one: own units to the parent's
      // units to the output.
      context.toOutput = ownTransform(node).then(outer.toOutput);
      context.paint = styles_->paint(node, outer.paint, outer.viewport);
      // Neither property stops the element: problem() notes it and returns, and drawing goes on
      // with the whole shape.
      for (const char* property : {"clip-path", "mask"}) {
        const auto clip = styles_->declared(node, property);
        if (clip && clip->value != "none") {
          problem(node, std::string(property) + " is not applied: drawn unclipped",
                  std::string(property) + " not applied, drawn unclipped");
        }
      }
      if (name == "svg") {
        if (!root) enterViewport(node, context, std::nullopt, std::nullopt);
        drawChildren(node, context);
      } else if (name == "g" || name == "a") {
        drawChildren(node, context);
      } else if (name == "switch") {
        drawSwitch(node, context);
      } else if (name == "use") {
        drawUse(node, context);
      } else if (kShapes.contains(name)) {
        readShape(node, name, context);
      } else if (const auto reason = kNotDrawable.find(name); reason != kNotDrawable.end()) {
        problem(node, "unsupported element: " + reason->second, reason->second);
      } else {
        problem(node,
                "unsupported element (the tool reads path, rect, circle, ellipse, line, "
                "polyline and polygon, in svg, g, a, switch, use and symbol)",
                "unknown element");
      }
    } catch (const SkipElement&) {
    }
  }

  // Only the first child that applies is drawn.
  void drawSwitch(const pugi::xml_node& node, const Context& context) {
    // The choice falls on the first child that passes these tests, even if it then turns out to be
    // hidden or of a kind that cannot be drawn; no later child takes its place.
    for (const pugi::xml_node& child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      const std::string name = localName(child);
      if (name.empty() || kNeverDrawn.contains(name) || !Applies(child)) continue;
      drawElement(child, context);
      return;
    }
  }

  // A nested viewport (svg, or a symbol or svg drawn by use): its position and size in the
  // parent's units, and the viewBox mapped onto it. `width` and `height` override the
  // element's own (a use gives them).
  void enterViewport(const pugi::xml_node& node, Context& context, std::optional<double> width,
                     std::optional<double> height) {
    // All four lengths refer to the parent's viewport, so they have to be read before
    // context.viewport is replaced below.
    const double x = optionalLength(node, "x", Axis::kX, context.viewport).value_or(0);
    const double y = optionalLength(node, "y", Axis::kY, context.viewport).value_or(0);
    const double w = width ? *width
                           : optionalLength(node, "width", Axis::kX, context.viewport)
                                 .value_or(context.viewport.width);
    const double h = height ? *height
                            : optionalLength(node, "height", Axis::kY, context.viewport)
                                  .value_or(context.viewport.height);
    if (w < 0 || h < 0) skip(node, "a negative width or height", "negative size");
    // Thrown directly instead of through skip(), so it is not counted and does not refuse the file
    // under --strict.
    if (w == 0 || h == 0) throw SkipElement{};  // a viewport of no size draws nothing
    const auto box = viewBox(node);
    // Without a viewBox the content is only moved to (x, y); with one, ViewBoxTransform includes
    // that move.
    Affine place{1, 0, 0, 1, x, y};
    if (box) {
      // An empty viewBox draws nothing, and this test also guards the divisions in
      // ViewBoxTransform.
      if (box->width == 0 || box->height == 0) throw SkipElement{};
      place = ViewBoxTransform(*box, x, y, w, h, node.attribute("preserveAspectRatio").as_string());
      // Inside, lengths are written in viewBox units, so percentages must refer to its size and
      // not to the w × h it is fitted into.
      context.viewport = {box->width, box->height};
    } else {
      context.viewport = {w, h};
    }
    // Placed in front of what the context holds, which already includes the element's own
    // transform.
    context.toOutput = place.then(context.toOutput);
  }

  // Draws the referenced element again as if it stood here: it inherits the use's paint and
  // transform, moved by the use's x and y.
  void drawUse(const pugi::xml_node& node, Context& context) {
    // The plain href takes precedence when both are given. Only references of the form "#id" are
    // looked up, so one into another file counts as naming no element.
    pugi::xml_attribute href = node.attribute("href");
    if (!href) href = node.attribute("xlink:href");
    const std::string reference = href.as_string();
    const auto target =
        reference.size() > 1 && reference[0] == '#' ? ids_.find(reference.substr(1)) : ids_.end();
    if (target == ids_.end()) {
      skip(node, "href=\"" + reference + "\" names no element of this file",
           "a reference to no element");
    }
    const pugi::xml_node element = target->second;
    // Catches a use that stands inside its own target, which would draw itself without end.
    for (pugi::xml_node up = node; up; up = up.parent()) {
      if (up == element) skip(node, "refers to an element that holds it", "a circular reference");
    }
    // Catches cycles through several uses. If A holds a use of B and B a use of A, drawing A
    // enters B, then A again, and stops there at the second use of B, which is still in using_.
    if (std::find(using_.begin(), using_.end(), element) != using_.end()) {
      skip(node, "refers to an element that holds it", "a circular reference");
    }
    const double x = optionalLength(node, "x", Axis::kX, context.viewport).value_or(0);
    const double y = optionalLength(node, "y", Axis::kY, context.viewport).value_or(0);
    context.toOutput = Affine{1, 0, 0, 1, x, y}.then(context.toOutput);
    using_.push_back(element);
    // The destructor pops the target on every way out, the early return and a thrown SkipElement
    // included; a target left behind would make later uses of it look circular.
    struct Pop {
      std::vector<pugi::xml_node>& stack;
      ~Pop() { stack.pop_back(); }
    } pop{using_};
    const std::string name = localName(element);
    const auto width = optionalLength(node, "width", Axis::kX, context.viewport);
    const auto height = optionalLength(node, "height", Axis::kY, context.viewport);
    // These two cannot go through drawElement: it ignores a symbol, and would not pass on the
    // width and height the use gives. The steps it would take are therefore repeated here:
    // conditions, depth, transform and paint.
    if (name == "symbol" || name == "svg") {
      if (!Applies(element) || styles_->paintsNothing(element)) return;
      Context inner = context;
      inner.depth += 1;
      inner.toOutput = ownTransform(element).then(context.toOutput);
      inner.paint = styles_->paint(element, context.paint, context.viewport);
      // A symbol places its viewBox at its own x, y (0 when absent) like a nested svg.
      enterViewport(element, inner, width, height);
      drawChildren(element, inner);
    } else {
      // Width and height of the use have no effect on other targets; they were still read above,
      // so a malformed one leaves the use out.
      drawElement(element, context);
    }
  }

  // ---- lengths --------------------------------------------------------------------------------

  std::optional<double> optionalLength(const pugi::xml_node& node, const char* name, Axis axis,
                                       const Viewport& viewport) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) return std::nullopt;
    const std::string text = attribute.as_string();
    // Treated like a missing attribute, which lets the caller's own default apply.
    if (text == "auto") return std::nullopt;
    const auto value = svg::ParseLength(text, axis, viewport);
    // Does not return for a malformed value, so callers can take nullopt to mean absent or "auto".
    if (!value) {
      skip(node,
           std::string(name) + "=\"" + text +
               "\" is not a finite number with a unit (px, pt, pc, mm, cm, in, em, ex, %)",
           "a malformed length, element left out");
    }
    return value;
  }

  double length(const pugi::xml_node& node, const char* name, Axis axis, const Context& context,
                std::optional<double> fallback) {
    const auto value = optionalLength(node, name, axis, context.viewport);
    if (value) return *value;
    // No fallback marks a required attribute: without it the element is skipped, and the
    // dereference below is not reached.
    if (!fallback)
      skip(node, std::string("the attribute ") + name + " is missing",
           "a missing attribute, element left out");
    return *fallback;
  }

  // ---- shapes ---------------------------------------------------------------------------------

  void readShape(const pugi::xml_node& node, const std::string& name, const Context& context) {
    // The context is saved as it is now, since the walk moves on and flattening comes only in
    // finish.
    Pending pending{{}, context.toOutput, context.paint, name != "line", where(node), node};
    if (name == "path") {
      svg::PathData path = svg::ParsePathData(node.attribute("d").as_string());
      // Uses problem() and not skip(), so that the commands before the fault are still drawn.
      if (!path.error.empty()) {
        problem(node, "d: " + path.error, "bad path data, drawn up to the fault");
      }
      pending.commands = std::move(path.commands);
    } else if (name == "polygon" || name == "polyline") {
      std::string error;
      const auto numbers = svg::ParseNumberList(node.attribute("points").as_string(), error);
      if (!numbers) skip(node, "points: " + error, "malformed points, element left out");
      if (numbers->size() % 2 != 0) {
        problem(node, "points: an odd number of coordinates", "an odd number of coordinates");
      }
      std::vector<Vec> points;
      // An odd last number is dropped: five numbers give two points. Writing i + 1 < size also
      // avoids the unsigned wrap that size - 1 would have on an empty list.
      for (size_t i = 0; i + 1 < numbers->size(); i += 2) {
        points.push_back({(*numbers)[i], (*numbers)[i + 1]});
      }
      pending.commands = svg::PolylineCommands(points, name == "polygon");
    } else if (name == "rect") {
      const double x = length(node, "x", Axis::kX, context, 0);
      const double y = length(node, "y", Axis::kY, context, 0);
      const double w = length(node, "width", Axis::kX, context, std::nullopt);
      const double h = length(node, "height", Axis::kY, context, std::nullopt);
      if (w < 0 || h < 0) skip(node, "a negative width or height", "negative size");
      if (w == 0 || h == 0) {
        if (options_.strict) Refuse(file_, where(node) + ": degenerate ring: zero width or height");
        return;  // SVG draws nothing for it
      }
      auto rx = optionalLength(node, "rx", Axis::kX, context.viewport);
      auto ry = optionalLength(node, "ry", Axis::kY, context.viewport);
      // A negative radius counts as not given, so it can still take its value from the other one
      // below.
      if (rx && *rx < 0) rx.reset();
      if (ry && *ry < 0) ry.reset();
      // One radius stands for both, and each is then limited to half its side: rx = 5 alone on a
      // 20 × 6 rectangle gives rx = 5 and ry = 3.
      if (rx && !ry) ry = rx;
      if (ry && !rx) rx = ry;
      pending.commands = svg::RectCommands(x, y, w, h, std::clamp(rx.value_or(0), 0.0, w / 2),
                                           std::clamp(ry.value_or(0), 0.0, h / 2));
    } else if (name == "circle" || name == "ellipse") {
      const bool circle = name == "circle";
      // A circle must have its r, and a missing one is reported; an ellipse without rx or ry gets
      // a zero radius and simply draws nothing.
      const double rx = length(node, circle ? "r" : "rx", circle ? Axis::kOther : Axis::kX, context,
                               circle ? std::nullopt : std::optional<double>(0));
      const double ry = circle ? rx : length(node, "ry", Axis::kY, context, 0);
      if (rx < 0 || ry < 0) skip(node, "a negative radius", "negative size");
      if (rx == 0 || ry == 0) {
        if (options_.strict) Refuse(file_, where(node) + ": degenerate ring: a zero radius");
        return;
      }
      const Vec centre{length(node, "cx", Axis::kX, context, 0),
                       length(node, "cy", Axis::kY, context, 0)};
      pending.commands = svg::EllipseCommands(centre, rx, ry);
    } else {  // line
      pending.commands = svg::PolylineCommands(
          {{length(node, "x1", Axis::kX, context, 0), length(node, "y1", Axis::kY, context, 0)},
           {length(node, "x2", Axis::kX, context, 0), length(node, "y2", Axis::kY, context, 0)}},
          false);
    }
    // Tested last, so that faults in the attributes of an invisible shape are still reported, and
    // still refused under --strict.
    if (!context.paint.visible || pending.commands.empty()) return;
    pending_.push_back(std::move(pending));
  }

  // ---- the drawing ----------------------------------------------------------------------------

  bool strokes(const svg::Paint& paint) const {
    // Both loops in finish rely on this one test, so that what is measured and what is drawn
    // agree.
    return options_.strokes && paint.stroke && paint.strokeStyle.width > 0;
  }

  // Runs once the walk is over. The first loop measures, the second flattens; they cannot be
  // merged, because the tolerance needs the extent of every painted shape.
  Input finish() {
    Input input;
    input.name = file_;
    input.kind = InputKind::kDrawing;
    svg::Box box;
    for (const Pending& p : pending_) {
      // Shapes that paint nothing must not enlarge the box, or they would coarsen the default
      // tolerance for the others.
      if (!(p.paint.fill && p.canFill) && !strokes(p.paint)) continue;
      svg::Box own;
      svg::AddToBox(p.commands, p.toOutput, own);
      // A stroke reaches half its width beyond the path (a dot is all stroke).
      const double reach =
          strokes(p.paint) ? p.paint.strokeStyle.width / 2 * p.toOutput.largestScale() : 0;
      // A stroke of width 4 under a scale of 3 widens the box by 6 on each side. The largest scale
      // is used, so a stretched stroke is not underrated.
      box.add({own.minX - reach, own.minY - reach});
      box.add({own.maxX + reach, own.maxY + reach});
    }
    double tolerance = options_.tolerance.value_or(box.largerSide() * kRelativeTolerance);
    // Written as a negation so that NaN is caught along with zero and negative values.
    if (!(tolerance > 0)) tolerance = 0.1;  // a drawing of no size: any tolerance will do
    input.tolerance = tolerance;
    // One budget for the whole drawing: FlattenPath takes it by reference and lowers it, so many
    // modest shapes can exhaust it as well as one huge one.
    int64_t pointsLeft = kMaxInputPoints;
    const auto flatten = [&](const std::vector<svg::PathCommand>& commands, const Affine& toOutput,
                             double within) {
      try {
        return svg::FlattenPath(commands, toOutput, within, pointsLeft);
      } catch (const svg::TooManyPoints&) {
        Refuse(file_, "too large: the curves flatten into more than " +
                          std::to_string(kMaxInputPoints) +
                          " points within the tolerance (a larger --tolerance makes fewer)");
      }
    };
    for (const Pending& p : pending_) {
      const bool fill = p.paint.fill && p.canFill, stroke = strokes(p.paint);
      if (!fill && !stroke) continue;
      prepare::Element element;
      if (stroke) {
        // Stroked in its own units, where the width is, then mapped as a whole.
        const double scale = p.toOutput.largestScale();
        // The tolerance is given in output units, so it is divided by the scale: 0.1 under a scale
        // of 10 becomes 0.01 here and is 0.1 again once mapped.
        element.subpaths = flatten(p.commands, Affine{}, tolerance / scale);
        element.transform = p.toOutput;
        element.stroke = p.paint.strokeStyle;
      } else {
        // Without a stroke the points can be mapped at once, and element.transform keeps its
        // default.
        element.subpaths = flatten(p.commands, p.toOutput, tolerance);
      }
      if (fill) element.fill = p.paint.fillRule;
      checkCoordinates(element, p.where);
      // Limited to elements without a stroke, whose points are already in output coordinates.
      if (options_.strict && !stroke) refuseDegenerate(element, p.where);
      // The subpaths are in the element's own units here, which are also the units of the dash
      // lengths.
      if (stroke && !p.paint.dashes.empty()) {
        // The fill takes the whole path, the stroke its dashes: two elements of one union.
        auto dashes =
            svg::DashSubpaths(element.subpaths, p.paint.dashes, p.paint.dashOffset, kMaxDashes);
        if (!dashes) {
          // Nothing has been changed yet at this point, so without --strict the element goes on
          // below with its solid stroke.
          problem(p.node, "stroke-dasharray: more than " + std::to_string(kMaxDashes) + " dashes",
                  "a dash pattern too fine, drawn solid");
        } else {
          // The copy keeps transform and stroke style but loses its fill, while the original gives
          // up its stroke and keeps the fill. If there was no fill, nothing is left of the
          // original and it is not added.
          prepare::Element dashed = element;
          dashed.fill.reset();
          dashed.subpaths = std::move(*dashes);
          input.elements.push_back(std::move(dashed));
          element.stroke.reset();
          if (!fill) continue;
        }
      }
      input.elements.push_back(std::move(element));
    }
    const std::string skipped = skippedSummary();
    // The reasons go into the refusal, so that a file of nothing but text says why it came out
    // empty.
    if (input.elements.empty()) {
      Refuse(file_, "nothing to draw: the SVG paints no outline" +
                        (skipped.empty() ? std::string() : " (" + skipped + ")"));
    }
    if (!skipped.empty()) {
      input.warnings.push_back(file_ + ": warning: " + skipped + " (--strict refuses them)");
    }
    return input;
  }

  // "skipped 3 pieces that cannot be drawn: <text>: text is not drawn (2); ...", or empty.
  std::string skippedSummary() const {
    // Two entries with counts 2 and 1 read "skipped 3 pieces"; the total counts occurrences, not
    // different reasons.
    if (skipped_.empty()) return {};
    int total = 0;
    std::string reasons;
    for (const auto& [reason, count] : skipped_) {
      total += count;
      reasons += (reasons.empty() ? "" : "; ") + reason + " (" + std::to_string(count) + ")";
    }
    return "skipped " + std::to_string(total) + (total == 1 ? " piece" : " pieces") +
           " that cannot be drawn: " + reasons;
  }

  // The library works in 32-bit floats.
  void checkCoordinates(const prepare::Element& element, const std::string& label) const {
    for (const prepare::Subpath& subpath : element.subpaths) {
      for (const Vec& p : subpath.points) {
        // A stroked element still has its points in its own units, so the transform is applied for
        // the check alone; the stored points stay as they are.
        const Vec out = element.transform.apply(p);
        ToCoordinate(out.x, file_, label);
        ToCoordinate(out.y, file_, label);
      }
    }
  }

  // What the tool refused before it resolved drawings, kept under --strict.
  void refuseDegenerate(const prepare::Element& element, const std::string& label) const {
    for (const prepare::Subpath& subpath : element.subpaths) {
      std::vector<Point2> points;
      for (const Vec& p : subpath.points) {
        // Narrowing to float relies on checkCoordinates having run first for this element.
        points.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
      }
      // Called for its refusal of a bad ring; the tidied points are not kept, and the element goes
      // on with its original ones.
      TidyShape(std::move(points), true, file_, label);
    }
  }

  // A reference, not a copy: the caller's string has to outlive the reader, as lineOf goes back to
  // it for every message.
  const std::string& text_;
  std::string file_;
  SvgOptions options_;
  std::unordered_map<std::string, pugi::xml_node> ids_;
  // Optional because it is built from the root element, which exists only after parsing.
  std::optional<svg::Styles> styles_;
  std::vector<pugi::xml_node> using_;  // the targets of the use elements being drawn
  std::vector<Pending> pending_;
  // Pairs of reason and count, in the order the reasons first came up.
  std::vector<std::pair<std::string, int>> skipped_;
  int64_t elementCount_ = 0;
};

}  // namespace

// The reader lives only for this expression, so its reference to `text` cannot outlast the
// argument.
Input ReadSvgInput(const std::string& text, const std::string& file, const SvgOptions& options) {
  return SvgReader(text, file, options).read();
}

}  // namespace outline2d::tool
