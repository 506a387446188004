// What the tool fills for an SVG drawing: each element resolved with its own fill rule, strokes
// turned into outlines, the structure of the document followed, and what cannot be drawn
// skipped with a warning. Each case is a small drawing and the area it must fill.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

#include "tool_data/mesh_area.h"
#include "tool_data/run_tool.h"

namespace outline2d::tool_test {
namespace {

using nlohmann::json;
constexpr double kPi = std::numbers::pi;

ProgramRun Tool(const std::vector<std::string>& args, const ScratchDirectory& dir,
                const std::string& input = "/dev/null") {
  return RunProgram(ToolPath(), args, dir.path(), input);
}

std::string Svg(const std::string& body, const std::string& attributes = "") {
  return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' " +
         attributes + ">" + body + "</svg>";
}

// Runs the tool on `svg` and returns the area of its fill; `run` keeps what it printed.
double FilledArea(const std::string& svg, const std::vector<std::string>& options,
                  ProgramRun& run) {
  ScratchDirectory dir;
  WriteFile(dir / "in.svg", svg);
  std::vector<std::string> args{"mesh", "in.svg", "-o", "out.json"};
  args.insert(args.end(), options.begin(), options.end());
  run = Tool(args, dir);
  if (run.status != 0) return -1;
  return FillArea(json::parse(ReadFile(dir / "out.json")));
}

struct AreaCase {
  const char* name;
  std::string svg;
  double area;
  std::vector<std::string> options = {};
  double relative = 1e-6;  // curves and strokes: what the flattening may lose
};

const double kStar = 8403.473464519975;     // the pentagram's outline, centre included
const double kStarTips = 5806.94692903995;  // its five tips
const std::string kPentagram = "points='100,20 150,180 20,80 180,80 50,180'";
const std::string kNested = "d='M0 0H10V10H0Z M3 3H7V7H3Z'";           // both turn the same way
const std::string kDriftSquare = "d='M0 0l.1 0 .2 0 0 .3-.3 0 0-.3'";  // ends 5.6e-17 off

const std::vector<AreaCase> kAreaCases = {
    // Subpaths that end where they began, as far as rounding lets them, are closed: the
    // stroke joins the ends instead of capping them ((0.4² - 0.2²), not 0.1175 with a gap).
    {"drift-fill", Svg("<path d='M0 0l.1 0 .2 0 0 1-.3 0 0-1'/>"), 0.3},
    {"drift-stroke",
     Svg("<path fill='none' stroke='#000' stroke-width='.1' stroke-linejoin='miter' " +
         kDriftSquare + "/>"),
     0.12},
    // Every subpath is filled as if closed.
    {"unclosed", Svg("<path d='M2 2H18V18H2'/>"), 256},
    // The drawing is the union of its elements: identical ones do not cancel.
    {"duplicates",
     Svg("<rect x='2' y='2' width='10' height='10'/><rect x='2' y='2' "
         "width='10' height='10'/>"),
     100},
    {"rect-in-rect", Svg("<rect width='10' height='10'/><rect x='3' y='3' width='4' height='4'/>"),
     100},
    {"concentric-strokes",
     Svg("<g fill='none' stroke='#000' stroke-width='2'><circle cx='12' cy='12' r='10'/>"
         "<circle cx='12' cy='12' r='6'/><circle cx='12' cy='12' r='2'/></g>"),
     72 * kPi,
     {},
     2e-3},
    // The fill rule: nonzero by default, evenodd from the attribute, the style or a group.
    {"rule-default", Svg("<path " + kNested + "/>"), 100},
    {"rule-attribute", Svg("<path fill-rule='evenodd' " + kNested + "/>"), 84},
    {"rule-style", Svg("<path style='fill-rule: evenodd' " + kNested + "/>"), 84},
    {"rule-inherited", Svg("<g fill-rule='evenodd'><g><path " + kNested + "/></g></g>"), 84},
    {"rule-overridden",
     Svg("<g style='fill-rule:evenodd'><path fill-rule='nonzero' " + kNested + "/></g>"), 100},
    // Crossings inside one element are resolved by its rule before the library sees them.
    {"pentagram-nonzero", Svg("<polygon " + kPentagram + "/>"), kStar},
    {"pentagram-evenodd", Svg("<polygon fill-rule='evenodd' " + kPentagram + "/>"), kStarTips},
    {"overlapping-squares", Svg("<path d='M20 20H160V160H20Z M40 40H180V180H40Z'/>"), 24800},
    {"near-gap", Svg("<path d='M0 0H10V10H0Z M10.001 0H20V10H10.001Z'/>"), 199.99, {}, 1e-5},
    // Paint: none, hidden and undisplayed elements paint nothing; strokes paint.
    {"fill-none",
     Svg("<rect width='10' height='10'/><rect x='20' width='5' height='5' "
         "fill='none'/>"),
     100},
    {"display-none",
     Svg("<rect width='10' height='10'/><g display='none'><rect x='20' "
         "width='5' height='5'/></g><rect x='40' width='5' height='5' "
         "style='display:none'/>"),
     100},
    {"visibility",
     Svg("<g visibility='hidden'><rect width='10' height='10'/><rect x='20' "
         "width='5' height='5' visibility='visible'/></g>"),
     25},
    {"opacity-zero",
     Svg("<rect width='10' height='10'/><rect x='20' width='5' height='5' "
         "opacity='0'/>"),
     100},
    {"stroked-line",
     Svg("<line x1='0' y1='0' x2='10' y2='0' stroke='#000' stroke-width='2' "
         "stroke-linecap='round'/>"),
     20 + kPi,
     {},
     1e-3},
    {"square-cap", Svg("<line x2='10' stroke='#000' stroke-width='2' stroke-linecap='square'/>"),
     24},
    {"bevel-join",
     Svg("<polyline points='0,0 10,0 10,10' fill='none' stroke='#000' "
         "stroke-width='2' stroke-linejoin='bevel'/>"),
     39 + 0.5},  // two strokes overlapping by 1, and half the outer corner
    {"fills-only",
     Svg("<rect width='10' height='10' stroke='#000' stroke-width='4'/>"),
     100,
     {"--fills-only"}},
    {"fill-and-stroke", Svg("<rect width='10' height='10' stroke='#000' stroke-width='4'/>"), 196},
    // A stroke is drawn in its element's units: scale(1, 3) makes it three times as thick.
    {"stroke-under-transform",
     Svg("<line x2='10' stroke='#000' stroke-width='1' transform='scale(1 3)'/>"), 30},
    // Feather's dot: a zero-length line with round caps paints a disc.
    {"dot",
     Svg("<line x1='12' y1='8' x2='12' y2='8' stroke='#000' stroke-width='2' "
         "stroke-linecap='round'/>"),
     kPi,
     {},
     1e-3},
    // Structure: use, symbol, nested viewports, CSS transforms, switch.
    {"use",
     Svg("<defs><rect id='r' width='10' height='10'/></defs><use href='#r'/>"
         "<use xlink:href='#r' x='20'/>"),
     200},
    {"symbol",
     Svg("<symbol id='s' viewBox='0 0 10 10'><rect width='10' height='10'/></symbol>"
         "<use href='#s' width='20' height='20'/>"),
     400},
    {"nested-svg",
     Svg("<svg x='5' width='20' height='20' viewBox='0 0 10 10'><rect width='10' "
         "height='10'/></svg>"),
     400},
    {"css-transform",
     Svg("<rect width='10' height='10' style='transform: scale(2) "
         "rotate(45deg)'/>"),
     400},
    {"switch",
     Svg("<switch><rect requiredExtensions='http://example.org/x' width='50' "
         "height='50'/><rect width='3' height='3'/><rect width='100' height='100'/>"
         "</switch>"),
     9},
    // Dashes: each one a stroke of its own with its caps; a dash of no length is a dot.
    {"dashes", Svg("<line x2='10' stroke='#000' stroke-width='2' stroke-dasharray='2 2'/>"), 12},
    {"dashes-odd-offset",
     Svg("<line x2='10' stroke='#000' stroke-width='2' "
         "stroke-dasharray='2' stroke-dashoffset='1'/>"),
     10},
    {"dash-dots",
     Svg("<line x2='10' stroke='#000' stroke-width='2' stroke-linecap='round' "
         "stroke-dasharray='0 4'/>"),
     3 * kPi,
     {},
     5e-3},
    {"dashed-filled",
     Svg("<rect width='10' height='10' stroke='#000' stroke-width='2' "
         "stroke-dasharray='5 5'/>"),
     100 + 4 * 5},  // the fill, and the outer half of one dash on each side
    // Style sheets: a class or id rule beats a presentation attribute, the style attribute
    // beats them all.
    {"style-sheet",
     Svg("<style>/* icons */ .a { fill: none } #b { fill-rule: evenodd } rect { fill: #000 } "
         "g > rect { fill: none }</style><rect class='a' width='10' height='10'/><path id='b' " +
         kNested +
         " transform='translate(20 0)'/><rect class='x a' style='fill:red' x='40' "
         "width='5' height='5'/><rect class='a' fill='#000' x='60' width='5' "
         "height='5'/>"),
     84 + 25},
    // A malformed size on the root is ignored, as SVG asks.
    {"root-size", Svg("<rect width='10' height='10'/>", "width='1zz' height='-3'"), 100},
    // A circle's area is kept at any size: the tolerance is relative to the drawing.
    {"small-circle",
     Svg("<circle cx='12' cy='12' r='10'/>", "viewBox='0 0 24 24'"),
     100 * kPi,
     {},
     1e-3},
};

TEST(ToolDrawing, EachCauseFillsThePaintedArea) {
  for (const AreaCase& c : kAreaCases) {
    SCOPED_TRACE(c.name);
    ProgramRun run;
    const double area = FilledArea(c.svg, c.options, run);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NEAR(area, c.area, c.relative * c.area);
  }
}

TEST(ToolDrawing, ACurveFoldedFarOutResolvesIntoRingsThatCrossNowhere) {
  // A control point 2e7 away folds the curve over itself on a coarse grid: the polygon
  // library's union leaves crossings that take several more unions to clear.
  ScratchDirectory dir;
  WriteFile(dir / "far.svg", Svg("<path d='M10 10 H90 V90 H10 Z'/>"
                                 "<path d='M110 90 C110 40 1537508.34,19971868.10 110 90 Z'/>"));
  const ProgramRun run = Tool({"mesh", "far.svg", "-o", "out.json", "--tolerance", "0.25"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("cross"), std::string::npos) << run.err;
}

TEST(ToolDrawing, ADrawingThatNeedsNoResolvingGivesTheRingListsTriangles) {
  // One element, simple rings: the library gets what a ring list gives it (y is read upward).
  ScratchDirectory dir;
  WriteFile(dir / "frame.svg", Svg("<path d='M0 0L40 0 40 30 0 30Z M10 10L10 20 30 20 30 10Z'/>"));
  WriteFile(dir / "frame.json",
            "[[[0, 0], [40, 0], [40, -30], [0, -30]],"
            " [[10, -10], [10, -20], [30, -20], [30, -10]]]");
  ProgramRun run = Tool({"mesh", "frame.svg", "-o", "svg.json"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  run = Tool({"mesh", "frame.json", "-o", "rings.json"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const json fromSvg = json::parse(ReadFile(dir / "svg.json"));
  const json fromRings = json::parse(ReadFile(dir / "rings.json"));
  EXPECT_EQ(fromSvg["vertices"], fromRings["vertices"]);
  EXPECT_EQ(fromSvg["indices"], fromRings["indices"]);
}

TEST(ToolDrawing, WhatCannotBeDrawnIsSkippedWithOneWarningOrRefusedWhenStrict) {
  const std::string svg =
      Svg("<rect width='10' height='10'/>\n<text>hi</text><text>there</text>"
          "<image href='x.png' width='5' height='5'/><path d='M20 0H30V10H20Z L 5'/>");
  ProgramRun run;
  // The path is drawn up to its fault.
  EXPECT_NEAR(FilledArea(svg, {}, run), 200, 1e-6);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  for (const char* part :
       {"in.svg: warning: skipped 4 pieces that cannot be drawn", "<text>: text is not drawn (2)",
        "<image>: images are not drawn (1)", "<path>: bad path data, drawn up to the fault (1)"}) {
    EXPECT_NE(run.err.find(part), std::string::npos) << part << "\n" << run.err;
  }
  FilledArea(svg, {"--strict"}, run);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("in.svg: line 2: <text>: unsupported element"), std::string::npos)
      << run.err;
}

TEST(ToolDrawing, ReferencesThatLoopOrNameNothingAreSkipped) {
  ProgramRun run;
  const std::string svg =
      Svg("<rect width='10' height='10'/><g id='g'><use href='#g'/></g><use href='#missing'/>");
  EXPECT_NEAR(FilledArea(svg, {}, run), 100, 1e-6);
  EXPECT_NE(run.err.find("a circular reference (1)"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("a reference to no element (1)"), std::string::npos) << run.err;
}

TEST(ToolDrawing, DeepNestingIsRefusedNotACrash) {
  std::string body;
  for (int i = 0; i < 20000; ++i) body += "<g>";
  body += "<rect width='1' height='1'/>";
  for (int i = 0; i < 20000; ++i) body += "</g>";
  ProgramRun run;
  FilledArea(Svg(body), {}, run);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("in.svg: line 1: <g>: elements nested deeper than 256 levels"),
            std::string::npos)
      << run.err;
}

// `text` compressed as gzip.
std::string Gzip(const std::string& text) {
  std::string packed(compressBound(text.size()) + 32, '\0');
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    ADD_FAILURE() << "deflateInit2";
    return {};
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

TEST(ToolDrawing, InputsPastTheLimitsAreRefusedBeforeTheWorkGrows) {
  ScratchDirectory dir;
  // 3 MiB once decompressed, a few KiB as read.
  WriteFile(dir / "padded.svgz",
            Gzip(Svg("<!--" + std::string(3 << 20, ' ') + "--><rect width='1' height='1'/>")));
  // 5000 circles, each arcs of 4096 pieces at this tolerance: more than 40 million points.
  std::string circles;
  for (int i = 0; i < 5000; ++i) circles += "<circle r='100'/>";
  WriteFile(dir / "circles.svg", Svg(circles));
  const struct {
    std::vector<std::string> args;
    std::string says;  // empty: read and filled
  } cases[] = {
      {{"/dev/zero", "--max-input", "1"}, "/dev/zero: larger than 1 MiB to read"},
      {{"padded.svgz", "--max-input", "2"}, "padded.svgz: larger than 2 MiB decompressed"},
      {{"padded.svgz", "--max-input", "4"}, ""},
      {{"circles.svg", "--tolerance", "1e-6"},
       "circles.svg: too large: the curves flatten into more than 16777216 points"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args{"mesh", "-o", "out.json", "-q", "--format", "json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = Tool(args, dir);
    if (c.says.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      continue;
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("outline2d: " + c.says, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST(ToolDrawing, CompressedAndUtf16InputsAndReadErrors) {
  ScratchDirectory dir;
  const std::string svg = Svg("<rect width='10' height='10'/>");
  // .svgz: gzip of the same document.
  WriteFile(dir / "icon.svgz", Gzip(svg));
  // UTF-16 little-endian with a byte-order mark.
  std::string utf16 = "\xFF\xFE";
  for (char c : svg) utf16 += std::string{c, '\0'};
  WriteFile(dir / "icon16.svg", utf16);
  for (const char* file : {"icon.svgz", "icon16.svg"}) {
    SCOPED_TRACE(file);
    const ProgramRun run = Tool({"mesh", file, "-o", "out.json"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NEAR(FillArea(json::parse(ReadFile(dir / "out.json"))), 100, 1e-6);
  }
  // The extension decides before the content: an .svg that holds JSON is read as SVG.
  WriteFile(dir / "rings.svg", "[[[0, 0], [1, 0], [1, 1]]]");
  ProgramRun run = Tool({"mesh", "rings.svg", "-o", "out.json"}, dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("rings.svg: line 1: not valid XML"), std::string::npos) << run.err;
  // A file that opens but cannot be read says so.
  run = Tool({"mesh", "/proc/self/mem", "-o", "out.json"}, dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("/proc/self/mem: cannot read: "), std::string::npos) << run.err;
}

TEST(ToolDrawing, StatsCountStrokesInTheAreas) {
  ScratchDirectory dir;
  WriteFile(dir / "in.svg", Svg("<rect width='10' height='10' fill='none' stroke='#000' "
                                "stroke-width='2'/>"));
  const ProgramRun run = Tool({"mesh", "in.svg", "--stats"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  // (12² - 8²) with miter joins.
  EXPECT_NE(run.out.find("areas         outline 80, fill 80 (100.00 %"), std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace outline2d::tool_test
