// The outline2d tool run as a user runs it: golden runs over the bundled samples, a table of bad
// inputs, a round trip of the fill area, the output formats and the command-line conventions.
//
// To rewrite the golden files after an intended change of the results:
//   OUTLINE2D_UPDATE_GOLDEN=1 build/tests/tool_test --gtest_filter='Golden*'
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tool_data/mesh_area.h"
#include "tool_data/run_tool.h"

namespace outline2d::tool_test {
namespace {

using nlohmann::json;

// Runs the built tool with the scratch directory passed as its folder, so the relative names in
// args, such as "out.json", can be read back as dir / "out.json". Standard input defaults to
// /dev/null, so a run that reads it meets end of file instead of waiting for a terminal.
ProgramRun Tool(const std::vector<std::string>& args, const ScratchDirectory& dir,
                const std::string& input = "/dev/null") {
  return RunProgram(ToolPath(), args, dir.path(), input);
}

fs::path Example(const std::string& name) {
  return SourceDirectory() / "examples/polygons" / name;
}
fs::path Sample(const std::string& name) {
  return ToolData() / "samples" / name;
}

// Counts newline characters, not pieces of text: "error\n" gives 1, while "error" without its
// newline gives 0. A check for 1 therefore also requires that the message ends its line.
size_t CountLines(const std::string& text) {
  return std::count(text.begin(), text.end(), '\n');
}

// Area of polygons whose holes lie inside their outline and touch nothing: |outline| - |holes|.
double PolygonArea(const json& polygon) {
  // The shoelace formula is applied to one ring at a time, and the absolute value drops the
  // winding direction. A square of side 10 sums to twice = 200 and adds 100; a hole of area 4 then
  // subtracts 4, leaving 96.
  double area = 0;
  for (size_t r = 0; r < polygon.size(); ++r) {
    double twice = 0;
    const auto& ring = polygon[r];
    for (size_t i = 0; i < ring.size(); ++i) {
      const auto& p = ring[i];
      // The modulo joins the last point back to the first. A ring that already repeats its first
      // point at the end is measured alike, since that extra step contributes zero.
      const auto& q = ring[(i + 1) % ring.size()];
      twice += p[0].get<double>() * q[1].get<double>() - q[0].get<double>() * p[1].get<double>();
    }
    // Ring 0 is the outline and later rings are holes, so the order of the rings decides the sign.
    area += (r == 0 ? 1 : -1) * std::fabs(twice) / 2;
  }
  return area;
}

// ---- golden runs ----------------------------------------------------------------------------

struct GoldenCase {
  const char* name;  // golden file: tool_data/golden/<name>.json
  fs::path input;
  std::vector<std::string> options;
};

// The fixture holds no state beyond its parameter. The test body makes its own scratch directory,
// so cases cannot see one another's out.json or out.svg.
class GoldenRun : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRun, JsonMatchesAndPictureHoldsTheFill) {
  const GoldenCase& c = GetParam();
  ScratchDirectory dir;
  // Both formats come from one run, so the triangle and edge counts read from the JSON can be held
  // against the polygons in the SVG.
  std::vector<std::string> args{"mesh", c.input.string(), "-o", "out.json", "-o", "out.svg"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const ProgramRun run = Tool(args, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string produced = ReadFile(dir / "out.json");
  const fs::path golden = ToolData() / "golden" / (std::string(c.name) + ".json");
  // In update mode the golden file is written before the comparison, which then reads back what
  // was just stored and passes. The checks on the picture further down still apply, so an update
  // with an inconsistent SVG is reported.
  if (std::getenv("OUTLINE2D_UPDATE_GOLDEN") != nullptr) WriteFile(golden, produced);
  ASSERT_TRUE(fs::exists(golden)) << golden;
  // Comparing inside EXPECT_TRUE reports a mismatch by file name; EXPECT_EQ would print both JSON
  // texts in full.
  EXPECT_TRUE(produced == ReadFile(golden)) << "the mesh JSON differs from " << golden;

  const json mesh = json::parse(produced);
  // fillCount counts indices, three to a triangle, so a fillCount of 36 stands for 12 polygons in
  // the picture.
  const int fillTriangles = mesh["fillCount"].get<int>() / 3;
  EXPECT_GT(fillTriangles, 0);
  pugi::xml_document svg;
  ASSERT_TRUE(svg.load_file((dir / "out.svg").c_str())) << "the picture is not valid XML";
  const pugi::xml_node root = svg.child("svg");
  ASSERT_TRUE(root);
  const auto count = [&](const char* group) {
    // The search covers direct children of the root element. If the group is absent, pugixml
    // returns a null node whose child range is empty, so the count is 0 and the expectation below
    // fails without a crash.
    const pugi::xml_node g = root.find_child_by_attribute("g", "id", group);
    return std::distance(g.children("polygon").begin(), g.children("polygon").end());
  };
  EXPECT_EQ(count("fill"), fillTriangles);
  // std::distance gives a signed count and size() an unsigned one; the cast keeps the comparison
  // between signed values.
  EXPECT_EQ(count("edge-quads"), static_cast<long>(mesh["edgeModel"]["edges"].size()));
}

INSTANTIATE_TEST_SUITE_P(
    Samples, GoldenRun,
    testing::Values(GoldenCase{"dude", Example("dude.json"), {}},
                    GoldenCase{"hole-touching-outer", Example("hole-touching-outer.json"), {}},
                    GoldenCase{"water3b", Example("water3b.json"), {}},
                    GoldenCase{
                        "dude-shrink-flip", Example("dude.json"), {"--shrink", "3", "--flip"}},
                    GoldenCase{"shapes-svg", Sample("shapes.svg"), {}},
                    GoldenCase{"lines", Sample("lines.json"), {}},
                    GoldenCase{"triangles", Sample("triangles.json"), {}},
                    GoldenCase{"crossing-clean", Sample("crossing.json"), {"--clean"}}),
    [](const testing::TestParamInfo<GoldenCase>& info) {
      // GoogleTest accepts letters, digits and underscores in parameter names, so
      // "dude-shrink-flip" is listed as "dude_shrink_flip". Two cases whose names differ just in
      // '-' and '_' would collide here.
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// The glTF files byte for byte: a .glb of several meshes with their features' ranges, and a
// .gltf with the buffer embedded.
TEST(GoldenGltf, BytesMatch) {
  // The name serves twice: as the output name, whose extension selects binary or text glTF, and as
  // the name of the golden file, which here already includes its extension.
  const struct {
    const char* name;  // golden file: tool_data/golden/<name>
    fs::path input;
  } cases[] = {
      {"lakes.glb", fs::path(OUTLINE2D_FIXTURES) / "geo/ne_110m_lakes.json"},
      {"dude.gltf", Example("dude.json")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    const ProgramRun run = Tool({"mesh", c.input.string(), "-o", c.name, "-q"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string produced = ReadFile(dir / c.name);
    const fs::path golden = ToolData() / "golden" / c.name;
    // As in GoldenRun, the golden file is replaced first and then compared with itself, so an
    // update run passes this comparison.
    if (std::getenv("OUTLINE2D_UPDATE_GOLDEN") != nullptr) WriteFile(golden, produced);
    ASSERT_TRUE(fs::exists(golden)) << golden;
    EXPECT_TRUE(produced == ReadFile(golden)) << "the output differs from " << golden;
  }
}

// ---- bad inputs -----------------------------------------------------------------------------

struct BadInput {
  // The extension matters: the test loop adds --strict for names ending in .svg. The content is a
  // plain C string, so it ends at the first zero byte and a row cannot hold input with such a byte
  // inside.
  const char* file;
  const char* content;
  const char* message;  // what the one-line error says after "outline2d: <file>: "
};

// Each message is looked up as a substring of the error line, so a row may quote just the telling
// part. "last read: '0], \\xff'" leaves out the parser's position, for instance, and the row does
// not depend on it.
const BadInput kBadInputs[] = {
    {"empty.json", "", "the input is empty"},
    {"blank.json", "  \n\t\n", "the input is empty"},
    {"syntax.json", "[[[0, 0], [1, 0]", "not valid JSON: parse error"},
    // The parser quotes the bytes it stopped at; they come out escaped, on the one line.
    {"binary.json", "[[[0, 0], [1, 0], \xff\n\xfe]]", "last read: '0], \\xff'"},
    {"binary-string.json", "{\"type\": \"Poly\xff\ngon\"}", "last read: '\"Poly\\xff'"},
    {"number.json", "42", "expected a list of polygons or an object, found number"},
    {"no-polygons.json", "[]", "no polygons: the list is empty"},
    {"no-rings.json", "[[]]", "polygon 0: a polygon without rings"},
    {"point.json", "[[[0, 0], [1], [1, 1]]]", "ring 0, point 1: expected a point [x, y]"},
    {"text.json", "[[[0, 0], [1, \"a\"], [1, 1]]]", "ring 0, point 1: coordinate is string"},
    {"infinite.json", "[[[0, 0], [1e999, 0], [1, 1]]]", "number overflow parsing '1e999'"},
    {"too-large.json", "[[[0, 0], [1e39, 0], [1, 1]]]", "too large for 32-bit floats"},
    {"two-points.json", "[[[0, 0], [1, 1], [0, 0]]]",
     "ring 0: degenerate ring: fewer than 3 distinct points"},
    {"flat.json", "[[[0, 0], [1, 1], [2, 2]]]", "ring 0: degenerate ring: it encloses no area"},
    {"object.json", "{\"points\": []}", "an object without \"lines\", \"triangles\""},
    {"geojson.json", "{\"type\": \"Point\", \"coordinates\": [0, 0]}",
     "GeoJSON type \"Point\" holds no polygons"},
    {"index.json", "{\"vertices\": [[0, 0], [1, 0], [0, 1]], \"triangles\": [[0, 1, 3]]}",
     "triangle 0: index 3 is out of range (there are 3 vertices)"},
    {"negative.json", "{\"vertices\": [[0, 0], [1, 0]], \"lines\": [[0, -1]]}",
     "line 0: index -1 is out of range"},
    {"fraction.json", "{\"vertices\": [[0, 0], [1, 0]], \"lines\": [[0, 0.5]]}",
     "line 0: index is number, not a whole number"},
    {"odd.json", "{\"vertices\": [[0, 0], [1, 0]], \"lines\": [0, 1, 1]}",
     "has 3 indices, not a multiple of 2"},
    {"no-vertices.json", "{\"vertices\": [], \"lines\": [[0, 1]]}",
     "the \"vertices\" list is empty"},
    {"zero-line.json", "{\"vertices\": [[0, 0], [0, 0]], \"lines\": [[0, 1]]}",
     "line 0: degenerate line: both ends at the same point"},
    {"loop.json", "{\"vertices\": [[0, 0], [1, 0]], \"lines\": [[0, 1], [1, 0]]}",
     "shape 0: degenerate ring: a closed loop of 2 edges"},
    {"xml.svg", "<svg><polygon points='0,0 1,0 1,1'></svg>", "line 1: not valid XML"},
    {"root.svg", "<html/>", "not an SVG file: the root element is <html>"},
    {"nothing.svg", "<svg xmlns='http://www.w3.org/2000/svg'><title>t</title></svg>",
     "nothing to draw: the SVG paints no outline"},
    {"text.svg", "<svg>\n<text>hi</text></svg>", "line 2: <text>: unsupported element"},
    {"command.svg", "<svg><path d='M0 0 L1 0 X 4'/></svg>",
     "<path>: d: unsupported path command 'X'"},
    {"numbers.svg", "<svg><path d='M0 0 L1'/></svg>", "<path>: d: command 'L' needs 2 numbers"},
    {"nan.svg", "<svg><polygon points='0,0 nan,0 1,1'/></svg>", "<polygon>: points: not a number"},
    {"odd.svg", "<svg><polygon points='0,0 1,0 1'/></svg>", "points: an odd number of coordinates"},
    {"unit.svg", "<svg><rect width='10zz' height='5'/></svg>",
     "<rect>: width=\"10zz\" is not a finite number with a unit"},
    {"rect.svg", "<svg><rect width='0' height='5'/></svg>", "<rect>: degenerate ring"},
    {"transform.svg", "<svg><g transform='spin(3)'><rect width='1' height='1'/></g></svg>",
     "<g>: unsupported transform spin"},
    {"degenerate.svg", "<svg><polygon points='0,0 5,5 10,10'/></svg>",
     "<polygon>: degenerate ring: it encloses no area"},
};

TEST(ToolBadInput, EachGetsOneLineNamingTheFileAndStatus2AndWritesNothing) {
  // One directory serves the whole table. If a row did write out.json, the file would stay and the
  // rows after it would fail as well, so the first failing row is the one to look at.
  ScratchDirectory dir;
  for (const BadInput& bad : kBadInputs) {
    SCOPED_TRACE(bad.file);
    WriteFile(dir / bad.file, bad.content);
    // A drawing skips what it cannot draw unless it is strict.
    const bool svg = fs::path(bad.file).extension() == ".svg";
    // The file is given by its bare name, so the error line must begin with that name alone and
    // not with a path into the scratch directory.
    std::vector<std::string> args{"mesh", bad.file, "-o", "out.json"};
    if (svg) args.push_back("--strict");
    const ProgramRun run = Tool(args, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(CountLines(run.err), 1u) << run.err;
    // Searching backwards from position 0 can match at the very start and nowhere else, so
    // rfind(text, 0) == 0 is a prefix test. The same idiom is used throughout these tests.
    EXPECT_EQ(run.err.rfind(std::string("outline2d: ") + bad.file + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(bad.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out.json"));
    EXPECT_EQ(run.out, "");
  }
}

TEST(ToolBadInput, MissingFilesDirectoriesAndEmptyStandardInput) {
  ScratchDirectory dir;
  // The folder carries a .json name on purpose of the case below: it must be recognised as a
  // directory and refused as a group of inputs, not opened as a JSON file.
  fs::create_directory(dir / "folder.json");
  WriteFile(dir / "empty", "");
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string error;
  } cases[] = {
      {{"mesh", "absent.json"}, "/dev/null", "outline2d: absent.json: cannot open: No such file"},
      {{"mesh", "folder.json"}, "/dev/null", "outline2d: several inputs write into one folder"},
      {{"mesh", "-"}, (dir / "empty").string(), "outline2d: standard input: the input is empty"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = Tool(c.args, dir, c.input);
    EXPECT_EQ(run.status, 2);
    // The expected text is compared as a prefix, so whatever follows it, such as the end of the
    // system's "No such file" wording, is left open.
    EXPECT_EQ(run.err.rfind(c.error, 0), 0u) << run.err;
    EXPECT_EQ(CountLines(run.err), 1u) << run.err;
  }
}

TEST(ToolBadInput, DeepNestingIsRefusedInOneLineNotRecursedInto) {
  // Deep enough to exhaust the stack of a reader that recursed once a level.
  ScratchDirectory dir;
  constexpr int kLevels = 40000;
  // The innermost feature is a valid triangle, so the depth of the wrapping is the one thing left
  // to refuse.
  std::string feature = "{\"type\": \"Polygon\", \"coordinates\": [[[0, 0], [1, 0], [0, 1]]]}";
  for (int i = 0; i < kLevels; ++i)
    feature = "{\"type\": \"Feature\", \"geometry\": " + feature + "}";
  WriteFile(dir / "features.json", feature);
  // Opening and closing tags are collected separately and balance, so the document is well-formed
  // XML around one drawable rectangle. Groups and nested svg elements are both tried, because
  // either could be descended into level by level.
  const auto nested = [](const std::string& element) {
    std::string open, close;
    for (int i = 0; i < kLevels; ++i) {
      open += "<" + element + ">";
      close += "</" + element + ">";
    }
    return "<svg xmlns='http://www.w3.org/2000/svg'>" + open + "<rect width='1' height='1'/>" +
           close + "</svg>";
  };
  WriteFile(dir / "groups.svg", nested("g"));
  WriteFile(dir / "viewports.svg", nested("svg"));
  for (const char* file : {"features.json", "groups.svg", "viewports.svg"}) {
    SCOPED_TRACE(file);
    const ProgramRun run = Tool({"mesh", file, "-o", "out.json"}, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind(std::string("outline2d: ") + file + ": ", 0), 0u) << run.err;
    // A process that ran out of stack would print no such line, so this text, together with the
    // status, tells a deliberate refusal from a crash.
    EXPECT_NE(run.err.find("nested deeper than"), std::string::npos) << run.err;
    EXPECT_EQ(CountLines(run.err), 1u) << run.err;
  }
}

TEST(ToolBadInput, BadOptionsAreRefusedWithStatus2) {
  ScratchDirectory dir;
  // The input is a bundled sample that other tests convert successfully, so a refusal in the rows
  // that use it comes from the options.
  const std::string input = Sample("frame.json").string();
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"mesh", input, "-o", "out.txt"}, "out.txt: cannot tell the output format from the name"},
      {{"mesh", input, "-o", "-"}, "-: cannot tell the output format"},
      {{"mesh", input, "--shrink", "-1"}, "--shrink must be a distance of 0 or more"},
      {{"mesh", input, "--tolerance", "0"}, "--tolerance must be a positive number"},
      {{"mesh", input, "--format", "bmp", "-o", "x"}, "--format"},
      {{"mesh", input, "--frobnicate"}, "--frobnicate"},
      {{"mesh"}, "is required"},
      {{}, "A subcommand is required"},
      {{"mesh", input, "--library", "/nonexistent/liboutline2d.so"}, "cannot load the library"},
  };
  for (const auto& c : cases) {
    // The cases have no names, so the printed argument list is what identifies a failing one.
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramRun run = Tool(c.args, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(CountLines(run.err), 1u) << run.err;
  }
}

TEST(ToolSplit, AnOutlineTooLargeForOneCallIsFilledInPiecesAcrossMeshes) {
  ScratchDirectory dir;
  // One ring of 16384 points: 16384 + 4 * 16384 mesh vertices in one mesh would not address.
  constexpr int kPoints = 16384;
  // The opening brackets start the list of rings and the one ring in it; each point adds its own
  // pair, and the closing "]]" is appended when the file is written.
  std::string ring = "[[";
  double twice = 0;
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < kPoints; ++i) {
    const double angle = 2 * 3.14159265358979 * i / kPoints;
    // The radius swings between 963 and 1037 in 23 waves, which gives the outline many inward
    // bends.
    const double r = 1000 + 37 * std::sin(23 * angle);  // not convex
    // The points are rounded to float before the expected area is computed, because the tool holds
    // coordinates as 32-bit floats. The reference is then the area of the rounded outline, not of
    // the ideal curve.
    points.emplace_back(static_cast<float>(r * std::cos(angle)),
                        static_cast<float>(r * std::sin(angle)));
  }
  for (int i = 0; i < kPoints; ++i) {
    const auto [x, y] = points[i];
    const auto [nx, ny] = points[(i + 1) % kPoints];
    // The angle grows with i, so the ring runs counterclockwise and this sum is positive. That is
    // why, unlike PolygonArea, no absolute value is taken, and why the sum can also scale the
    // tolerance below.
    twice += x * ny - nx * y;
    ring += (i ? ", [" : "[") + std::to_string(x) + ", " + std::to_string(y) + "]";
  }
  WriteFile(dir / "big.json", ring + "]]");
  const ProgramRun run = Tool({"mesh", "big.json", "-o", "out.json", "--stats"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const json out = json::parse(ReadFile(dir / "out.json"));
  ASSERT_TRUE(out.contains("meshes"));
  // Asking for more than one mesh proves that the split took place; without it the area check
  // could pass on a single mesh.
  ASSERT_GT(out["meshes"].size(), 1u);
  // The pieces must tile the outline: a gap would lower the sum and an overlap would raise it. The
  // outline covers about 3.14 million square units, so the relative tolerance of 1e-6 allows an
  // error of about 3.
  double area = 0;
  for (const json& mesh : out["meshes"]) {
    // 65536 vertices are as many as a 16-bit index can number. Kept in one mesh, this outline
    // would need 16384 + 4 * 16384 = 81920.
    EXPECT_LE(mesh["vertices"].size(), 65536u);
    area += FillArea(mesh);
  }
  // std::to_string keeps six decimals; the ring read back is within 1e-6 of these points.
  EXPECT_NEAR(area, twice / 2, 1e-6 * twice / 2);
}

// ---- nothing lost ---------------------------------------------------------------------------

TEST(ToolOutput, AFailedRunLeavesEveryOutputAsItWas) {
  ScratchDirectory dir;
  WriteFile(dir / "keep.json", "previous");
  // Two points cannot form a ring, so this run fails while reading, before there is a mesh to
  // write.
  WriteFile(dir / "bad.json", "[[[0, 0], [1, 1]]]");
  ProgramRun run = Tool({"mesh", "bad.json", "-o", "keep.json"}, dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(ReadFile(dir / "keep.json"), "previous");

  // The second output cannot be written: the first is not written either.
  run = Tool(
      {"mesh", Sample("frame.json").string(), "-o", "keep.json", "-o", "missing/dir/out.svg"}, dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("missing/dir/out.svg: cannot write"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(dir / "keep.json"), "previous");
  // Unchanged contents alone would not show a leftover, so the folder is searched for names
  // starting with ".keep.json.". This prefix has to match the way the tool names its temporary
  // files for the loop to notice one.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().filename().string().rfind(".keep.json.", 0), 0u)
        << "temporary file left behind: " << entry.path();
  }
}

TEST(ToolOutput, DevicesPipesAndLinksAreWrittenThroughAndReplacedFilesKeepTheirMode) {
  ScratchDirectory dir;
  const std::string input = Sample("frame.json").string();
  // A device stays the device (run as root, a rename would have replaced /dev/null).
  ProgramRun run = Tool({"mesh", input, "-o", "/dev/null", "--format", "json"}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  struct stat status {};
  // lstat looks at the name itself, so a symbolic link put in place of the device would not pass
  // for it.
  ASSERT_EQ(lstat("/dev/null", &status), 0);
  // This has to stay an EXPECT: an ASSERT would leave the test here and skip the restoration of
  // /dev/null below.
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  if (!S_ISCHR(status.st_mode) && geteuid() == 0) {
    // Put the machine's /dev/null back for everything that runs after this.
    unlink("/dev/null");
    // Device 1, 3 is the null device on Linux. The mode given to mknod is reduced by the umask,
    // for example from 0666 to 0644, so chmod sets it again.
    mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3));
    chmod("/dev/null", 0666);
  }

  // A pipe gets the mesh and stays a pipe. The reader holds the pipe open without blocking and
  // drains it until the tool has exited and no writer is left, so that a tool that replaced the
  // pipe instead of writing into it fails the test rather than hangs it.
  const fs::path pipe = dir / "pipe.json";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The read end must be open before the tool starts. Opening a FIFO for reading without blocking
  // succeeds at once even without a writer, and a reader that is already present lets the tool's
  // own open for writing go through without waiting.
  const int readEnd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(readEnd, 0);
  std::atomic<bool> exited{false};
  std::string piped;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      // The flag is read before the pipe, and that order matters. If it were read afterwards, the
      // tool could write and exit between an empty read and the check, and the loop would stop
      // with that data still in the pipe.
      const bool last = exited.load();
      const ssize_t n = read(readEnd, buffer, sizeof buffer);
      // An empty result alone does not mean the end. Before the tool opens the pipe, read returns
      // 0, and while the tool holds it open without having written, read fails with EAGAIN. Both
      // count as the end just when the tool had already exited before this read.
      if (n > 0) {
        piped.append(buffer, static_cast<size_t>(n));
      } else if (last && (n == 0 || errno == EAGAIN)) {
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });
  run = Tool({"mesh", input, "-o", "pipe.json"}, dir);
  // The flag is set after the tool has returned, which lets the reader finish. Joining it before
  // close keeps the descriptor valid while it is in use, and makes it safe to look at piped from
  // this thread.
  exited = true;
  reader.join();
  close(readEnd);
  EXPECT_EQ(run.status, 0) << run.err;
  // symlink_status does not follow links, so this checks the entry itself: a regular file renamed
  // over the pipe would fail.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
  // Parsing throws on empty or truncated text; the outer macro turns that into a failed
  // expectation, so the link checks below still run.
  EXPECT_NO_THROW(EXPECT_EQ(json::parse(piped).value("format", ""), "outline2d mesh"));

  // A link stays a link: its target is replaced and keeps its mode; a dangling link's target is
  // created.
  WriteFile(dir / "private.json", "previous");
  // Mode 0600 is narrower than what a new file gets under a common umask, 0644, so a replacement
  // that lost the old mode would be noticed.
  fs::permissions(dir / "private.json", fs::perms::owner_read | fs::perms::owner_write);
  // Link targets are resolved from the folder that holds the link, so these bare names refer to
  // files beside it. created.json does not exist yet, which makes the second link a dangling one.
  fs::create_symlink("private.json", dir / "link.json");
  fs::create_symlink("created.json", dir / "dangling.json");
  run = Tool({"mesh", input, "-o", "link.json", "-o", "dangling.json"}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.json"));
  EXPECT_NE(ReadFile(dir / "private.json"), "previous");
  // Both outputs are JSON from the same run, so equal contents show that each link's target
  // received the complete mesh.
  EXPECT_EQ(ReadFile(dir / "private.json"), ReadFile(dir / "created.json"));
  EXPECT_EQ(fs::status(dir / "private.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ToolOutput, AMissingTemporaryFolderIsRefusedInOneLine) {
  ScratchDirectory dir;
  const char* previous = std::getenv("TMPDIR");
  // The value is copied before setenv, because the pointer from getenv may no longer be valid once
  // the variable is changed. Afterwards the pointer just tells whether the variable had been set.
  const std::string kept = previous != nullptr ? previous : "";
  setenv("TMPDIR", (dir / "absent").c_str(), 1);
  const ProgramRun run = Tool({"mesh", Sample("frame.json").string(), "-o", "out.png"}, dir);
  // The environment belongs to the whole test process, so it is put back before any check. A
  // variable that was unset is removed again, not set to an empty string, since the two are
  // different states.
  if (previous != nullptr) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.rfind("outline2d: out.png: cannot render the PNG: the folder for temporary "
                          "files, ",
                          0),
            0u)
      << run.err;
  EXPECT_EQ(CountLines(run.err), 1u) << run.err;
  EXPECT_FALSE(fs::exists(dir / "out.png"));
}

// ---- round trip -----------------------------------------------------------------------------

TEST(ToolRoundTrip, FillAreaEqualsPolygonArea) {
  // The inputs have to meet PolygonArea's condition that holes lie inside the outline and touch
  // nothing, otherwise the expected value itself would be wrong.
  for (const fs::path& input :
       {Sample("frame.json"), Example("dude.json"), Example("water3b.json")}) {
    SCOPED_TRACE(input.string());
    ScratchDirectory dir;
    const ProgramRun run = Tool({"mesh", input.string(), "-o", "mesh.json"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const json polygons = json::parse(ReadFile(input));
    // The nesting depth tells the two layouts apart. In [[[0, 0], ...]] the third index reaches a
    // number, so the file is one polygon given as rings; in a list of polygons it reaches a point,
    // which is an array.
    const bool single = polygons[0][0][0].is_number();
    double expected = 0;
    if (single) {
      expected = PolygonArea(polygons);
    } else {
      for (const json& polygon : polygons) expected += PolygonArea(polygon);
    }
    const double filled = FillArea(json::parse(ReadFile(dir / "mesh.json")));
    // The tolerance is relative, since the inputs differ in size and the expected area is summed
    // in doubles while the mesh comes from 32-bit floats.
    EXPECT_NEAR(filled, expected, 1e-5 * expected);
  }
}

TEST(ToolRoundTrip, StandardInputAndOutputGiveTheSameMeshAsFiles) {
  ScratchDirectory dir;
  const fs::path input = Sample("shapes.svg");
  const ProgramRun fromFile = Tool({"mesh", input.string(), "-o", "file.json"}, dir);
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  // "-" has no extension, so the output format must be named. Nothing names the input format, so
  // the tool has to recognise the SVG from its content, and the byte comparison below requires a
  // result that does not depend on the input's name.
  const ProgramRun piped = Tool({"mesh", "-", "--format", "json", "-o", "-"}, dir, input.string());
  ASSERT_EQ(piped.status, 0) << piped.err;
  const std::string expected = ReadFile(dir / "file.json");
  EXPECT_EQ(piped.out, expected);
}

// A JSON file larger than any first guess at its size, read from a file, from standard input
// and after a UTF-8 byte-order mark.
TEST(ToolRoundTrip, LargeJsonReadsAlikeFromAFileAPipeAndAfterAMark) {
  ScratchDirectory dir;
  std::string ring = "[[";
  for (int k = 0; k < 4000; ++k) {
    const double angle = 2 * std::numbers::pi * k / 4000;
    ring += (k > 0 ? ", [" : "[") + std::to_string(100 * std::cos(angle)) + ", " +
            std::to_string(100 * std::sin(angle)) + "]";
  }
  ring += "]]";
  // Guards the purpose of the test: a point takes at least 20 characters, as in "[0.000000,
  // 0.000000]", plus a separator, so 4000 of them pass 65536 bytes. Fewer points or digits could
  // silently make the input small.
  ASSERT_GT(ring.size(), size_t{1} << 16);
  WriteFile(dir / "plain.json", ring);
  WriteFile(dir / "marked.json", "\xEF\xBB\xBF" + ring);
  const ProgramRun plain = Tool({"mesh", "plain.json", "-o", "plain.obj"}, dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const ProgramRun marked = Tool({"mesh", "marked.json", "-o", "marked.obj"}, dir);
  ASSERT_EQ(marked.status, 0) << marked.err;
  const ProgramRun piped =
      Tool({"mesh", "-", "--format", "obj", "-o", "-"}, dir, (dir.path() / "plain.json").string());
  ASSERT_EQ(piped.status, 0) << piped.err;
  const std::string expected = ReadFile(dir / "plain.obj");
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(ReadFile(dir / "marked.obj"), expected);
  EXPECT_EQ(piped.out, expected);
}

// ---- formats --------------------------------------------------------------------------------

TEST(ToolFormats, ObjAndGltfCarryTheWholeMesh) {
  ScratchDirectory dir;
  // The four files come from one run and so from one mesh, which lets the JSON supply the expected
  // counts for the others.
  const ProgramRun run = Tool({"mesh", Sample("frame.json").string(), "-o", "m.json", "-o", "m.obj",
                               "-o", "m.gltf", "-o", "m.glb"},
                              dir);
  ASSERT_EQ(run.status, 0) << run.err;
  const json mesh = json::parse(ReadFile(dir / "m.json"));
  const size_t vertices = mesh["vertices"].size();
  const int fillStart = mesh["fillStart"], fillCount = mesh["fillCount"];

  std::istringstream obj(ReadFile(dir / "m.obj"));
  size_t v = 0, quadFaces = 0, fillFaces = 0;
  std::string group;
  for (std::string line; std::getline(obj, line);) {
    // The space after the letter matters: it keeps other OBJ records that start with v, such as vn
    // and vt, out of the count.
    if (line.rfind("v ", 0) == 0) ++v;
    if (line.rfind("g ", 0) == 0) group = line.substr(2);
    // A face belongs to the group named last, so faces outside "fill" are counted as edge quads,
    // including those before a first group line.
    if (line.rfind("f ", 0) == 0) ++(group == "fill" ? fillFaces : quadFaces);
  }
  EXPECT_EQ(v, vertices);
  // The index list holds the edge quads first and the fill from fillStart on, so fillStart / 3 is
  // the number of quad triangles.
  EXPECT_EQ(quadFaces, static_cast<size_t>(fillStart / 3));
  EXPECT_EQ(fillFaces, static_cast<size_t>(fillCount / 3));

  const json gltf = json::parse(ReadFile(dir / "m.gltf"));
  EXPECT_EQ(gltf["asset"]["version"], "2.0");
  const json& primitives = gltf["meshes"][0]["primitives"];
  ASSERT_EQ(primitives.size(), 3u);  // fill, edge quads, outline edges
  const json& accessors = gltf["accessors"];
  EXPECT_EQ(accessors[primitives[0]["attributes"]["POSITION"].get<int>()]["count"], vertices);
  EXPECT_EQ(accessors[primitives[0]["indices"].get<int>()]["count"], fillCount);
  EXPECT_EQ(accessors[primitives[1]["indices"].get<int>()]["count"], fillStart);
  // The outline is drawn as separate lines with two indices each, so 6 edges would need 12
  // indices.
  EXPECT_EQ(accessors[primitives[2]["indices"].get<int>()]["count"],
            2 * mesh["edgeModel"]["edges"].size());

  const std::string glb = ReadFile(dir / "m.glb");
  // A binary glTF file opens with a 12-byte header whose first four bytes are the letters compared
  // below.
  ASSERT_GE(glb.size(), 12u);
  EXPECT_EQ(glb.substr(0, 4), "glTF");
}

TEST(ToolFormats, PngThroughRsvgConvert) {
  ScratchDirectory dir;
  const ProgramRun run = Tool({"mesh", Sample("frame.json").string(), "-o", "picture.png"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  // The first eight bytes are the signature that begins a PNG file. An empty or cut-off file gives
  // a shorter string and fails too.
  EXPECT_EQ(ReadFile(dir / "picture.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// ---- reports and warnings -------------------------------------------------------------------

TEST(ToolReports, StatsGiveCountsAreasStagesAndMemory) {
  ScratchDirectory dir;
  const ProgramRun run = Tool({"mesh", Sample("lines.json").string(), "--stats", "--sharing"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  // The texts are matched with their column spacing, so a change in the report's layout needs a
  // change here. The counts fit together: a closed loop has as many edges as vertices and an open
  // chain one fewer, hence 7 vertices and 6 edges with one open shape.
  for (const char* expected :
       {"edge model    7 vertices, 6 edges, 2 shapes (1 closed, 1 open)",
        "open shapes   1 kept in the edge-quad mesh, not filled",
        "areas         outline 100, fill 100", "LineListToEdges", "FillInterior", "MeasureBounds",
        "peak memory", "sharing       no vertex starts more than one edge"}) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
  }
}

TEST(ToolReports, CrossingEdgesAreWarnedAboutAndCleanRemovesThem) {
  ScratchDirectory dir;
  // Repair is switched off so that the crossing reaches the check and is reported; the tool
  // otherwise mends such rings itself.
  ProgramRun run = Tool({"mesh", Sample("crossing.json").string(), "--stats", "--no-repair"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("crossing.json: warning: edges 0 (shape 0) and 2 (shape 0) cross at "
                         "(3.75, 3.75) (1 pair of crossing or overlapping edges in all)"),
            std::string::npos)
      << run.err;
  run =
      Tool({"mesh", Sample("crossing.json").string(), "--no-repair", "--clean", "-o", "clean.json"},
           dir);
  ASSERT_EQ(run.status, 0) << run.err;
  // An empty error stream shows that --clean removes the crossing without the help of the repair,
  // which is still off.
  EXPECT_EQ(run.err, "");
  // The bow tie's two triangles (11.25 and 31.25) and the square (100).
  EXPECT_NEAR(FillArea(json::parse(ReadFile(dir / "clean.json"))), 142.5, 1e-4);
}

// ---- repair ---------------------------------------------------------------------------------

TEST(ToolRepair, ExtremeCoordinatesInEveryReaderGiveAMeshOrOneLineNamingTheFile) {
  // Floats the polygon library cannot take at its scale: every step that needs it (the
  // degenerate-ring test, --clean, --shrink, merging triangles) refuses them in one line that
  // names the file, before it runs, instead of letting an exception out or coming out empty.
  ScratchDirectory dir;
  // The first value lies just below the largest float, about 3.4028e38, so it can be read, but
  // nearly doubling it or squaring it leaves the float range. The second is far smaller, yet the
  // cases below expect it to be refused where triangles are merged or an outline is shrunk.
  const std::string big = "3.4e38", wide = "8e13";
  // Apart from a spike from (200, 100) up to (200, 200) and back, this ring runs along y = 100, so
  // it encloses nothing however far its first point lies.
  WriteFile(dir / "far.json",
            "[[[8.9e25, 100], [100, 100], [200, 100], [200, 200], [200, 100], [0, 100]]]");
  WriteFile(dir / "wide.json", "[[[1e14, 0], [1e14, 1], [0, 1], [0, 0]]]");
  WriteFile(dir / "feature.json",
            "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Polygon\", \"coordinates\": "
            "[[[0, 0], [" +
                big + ", 0], [" + big + ", " + big + "], [0, " + big + "], [0, 0]]]}}");
  WriteFile(dir / "triangles.json", "{\"vertices\": [[0, 0], [" + wide + ", 0], [" + wide + ", " +
                                        wide + "]], \"triangles\": [[0, 1, 2]]}");
  WriteFile(dir / "lines.json", "{\"vertices\": [[0, 0], [" + wide + ", 0], [" + wide + ", " +
                                    wide + "]], \"lines\": [[0, 1], [1, 2], [2, 0]]}");
  WriteFile(dir / "drawing.svg", "<svg xmlns='http://www.w3.org/2000/svg'><rect width='" + big +
                                     "' height='" + big + "'/></svg>");
  WriteFile(dir / "stroke.svg", "<svg xmlns='http://www.w3.org/2000/svg'><circle r='" + big +
                                    "' fill='none' stroke='black' stroke-width='" + big +
                                    "'/></svg>");
  // Some files appear twice, with and without an option, to show that the step and not the file is
  // refused: lines.json is filled as it stands and fails just with --shrink.
  const struct {
    const char* file;
    std::vector<std::string> options;
    int status;
    const char* says;  // what the one line says; nothing is printed on success
  } cases[] = {
      {"far.json", {}, 2, "encloses no area"},
      {"far.json", {"--no-repair"}, 2, "encloses no area"},
      {"wide.json", {"--clean"}, 2, "--clean: coordinates too large for the polygon library"},
      {"feature.json", {"--stats"}, 0, ""},
      {"feature.json", {"--shrink", "1"}, 2, "--shrink: coordinates too large"},
      {"triangles.json", {}, 2, "merging the triangles: coordinates too large"},
      {"lines.json", {}, 0, ""},
      {"lines.json", {"--shrink", "1"}, 2, "--shrink: coordinates too large"},
      {"drawing.svg", {"--stats"}, 0, ""},
      {"stroke.svg", {}, 2, "a stroke reaches outside the float range"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"mesh", c.file, "-o", "out.json", "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = Tool(args, dir);
    SCOPED_TRACE(std::string(c.file) + " " + (c.options.empty() ? "" : c.options.front()));
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      const json out = json::parse(ReadFile(dir / "out.json"));
      // A result split into several meshes is a "meshes" list, a single one stands at the top
      // level. A positive area in the first mesh is enough here, and an area that came out as NaN
      // would fail the comparison.
      EXPECT_GT(FillArea(out.contains("meshes") ? out["meshes"][0] : out), 0.0);
      continue;
    }
    EXPECT_EQ(run.err.rfind(std::string("outline2d: ") + c.file + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST(ToolRepair, CrossingOverlappingAndNearlyCoincidingRingsFillUnderEvenOdd) {
  const fs::path repro = fs::path(OUTLINE2D_FIXTURES) / "repro";
  const struct {
    const char* file;
    // Under even-odd, the part covered twice is left empty. For the two squares of side 140
    // sharing 120 by 120, that is 39200 - 28800 = 10400; for the pentagram the middle drops out.
    double area;  // even-odd over the ring list
    const char* repaired;
  } cases[] = {
      {"pentagram.json", 5806.94692903995, "repaired 1 ring of 1 polygon that"},  // the five tips
      {"two_overlapping_squares.json", 140 * 140 * 2 - 2 * 120 * 120, "repaired 2 rings of 2"},
      {"near_duplicate_closing_point.json", 100, "repaired 1 ring of 1 polygon that"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ScratchDirectory dir;
    ProgramRun run = Tool({"mesh", (repro / c.file).string(), "-o", "out.json"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NEAR(FillArea(json::parse(ReadFile(dir / "out.json"))), c.area, 1e-6 * c.area);
    EXPECT_NE(run.err.find(c.repaired), std::string::npos) << run.err;
    EXPECT_EQ(CountLines(run.err), 1u) << run.err;
    // Without the repair the fill comes out empty: each of these leaks.
    run = Tool({"mesh", (repro / c.file).string(), "-o", "out.json", "--no-repair"}, dir);
    // An empty fill is a warning and not an error, so the status stays 0 and the message is what
    // reveals it.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("the fill came out empty"), std::string::npos) << run.err;
  }
}

// ---- conventions ----------------------------------------------------------------------------

TEST(ToolConventions, VersionHelpAndQuietByDefault) {
  ScratchDirectory dir;
  ProgramRun run = Tool({"--version"}, dir);
  EXPECT_EQ(run.status, 0);
  // The version is compared as a whole line, so raising the tool's version means changing this
  // text as well.
  EXPECT_EQ(run.out, "outline2d 0.1.0\n");
  for (const char* command : {"mesh", "demo"}) {
    run = Tool({command, "--help"}, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(std::string("outline2d ") + command), std::string::npos) << run.out;
  }
  run = Tool({"mesh", Sample("frame.json").string(), "-o", "m.json"}, dir);
  EXPECT_EQ(run.status, 0);
  // Joining both streams checks in one step that a successful run prints nothing; the -v run below
  // reports on the error stream.
  EXPECT_EQ(run.out + run.err, "");
  run = Tool({"mesh", Sample("frame.json").string(), "-o", "m.json", "-v"}, dir);
  EXPECT_NE(run.err.find("outline2d: wrote m.json"), std::string::npos) << run.err;
}

TEST(ToolDemo, WritesThePictureAndTheMeshOfTheBundledSample) {
  ScratchDirectory dir;
  // Here -o names a folder, which does not exist beforehand, so the tool has to create it.
  const ProgramRun run = Tool({"demo", "-o", "demo"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("wrote demo/outline2d-demo.json demo/outline2d-demo.svg"),
            std::string::npos)
      << run.out;
  // The demo runs the pipeline on dude.json with no options.
  EXPECT_TRUE(ReadFile(dir / "demo/outline2d-demo.json") ==
              ReadFile(ToolData() / "golden/dude.json"))
      << "the demo's mesh differs from the golden run of dude.json";
  // The picture is checked just for being well-formed XML; the mesh comparison above covers the
  // geometry.
  pugi::xml_document svg;
  EXPECT_TRUE(svg.load_file((dir / "demo/outline2d-demo.svg").c_str()));
}

}  // namespace
}  // namespace outline2d::tool_test
