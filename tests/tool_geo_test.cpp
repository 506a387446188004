// Maps and large outlines through the tool: every Natural Earth layer of the fixtures, whole and
// feature by feature, fills exactly the area of the rings the tool handed to the library, and
// generated outlines too large for one call of the library fill completely across meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "tool_data/mesh_area.h"
#include "tool_data/run_tool.h"

namespace outline2d::tool_test {
namespace {

using nlohmann::json;

ProgramRun Tool(const std::vector<std::string>& args, const ScratchDirectory& dir) {
  return RunProgram(ToolPath(), args, dir.path());
}

using Ring = std::vector<std::array<double, 2>>;

double SignedArea(const Ring& ring) {
  double twice = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const auto& a = ring[i];
    const auto& b = ring[(i + 1) % ring.size()];
    twice += a[0] * b[1] - b[0] * a[1];
  }
  return twice / 2;
}

bool Inside(const Ring& ring, const std::array<double, 2>& p) {
  bool inside = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const auto& a = ring[i];
    const auto& b = ring[j];
    if ((a[1] > p[1]) != (b[1] > p[1]) &&
        p[0] < (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]) + a[0]) {
      inside = !inside;
    }
  }
  return inside;
}

// The even-odd area of a mesh's edge-model rings, from the rings alone: the rings the library
// was given cross nowhere, so each counts with the sign of its nesting depth. A ring's depth is
// taken at the middle of its longest edge, nudged inward, which lies on no other ring.
double RingsArea(const json& mesh) {
  const json& model = mesh["edgeModel"];
  const auto& vertices = model["vertices"];
  const auto& edges = model["edges"];
  const auto& starts = model["shapeStarts"];
  std::vector<Ring> rings;
  for (size_t s = 0; s < starts.size(); ++s) {
    const int begin = starts[s];
    const int end =
        s + 1 < starts.size() ? starts[s + 1].get<int>() : static_cast<int>(edges.size());
    Ring& ring = rings.emplace_back();
    for (int k = begin; k < end; ++k) {
      const auto& v = vertices[edges[k][0].get<int>()];
      ring.push_back({v[0].get<double>(), v[1].get<double>()});
    }
  }
  double area = 0;
  for (const Ring& ring : rings) {
    size_t longest = 0;
    double length = -1;
    for (size_t i = 0; i < ring.size(); ++i) {
      const auto& a = ring[i];
      const auto& b = ring[(i + 1) % ring.size()];
      const double l = std::hypot(b[0] - a[0], b[1] - a[1]);
      if (l > length) length = l, longest = i;
    }
    const auto& a = ring[longest];
    const auto& b = ring[(longest + 1) % ring.size()];
    const double turn = SignedArea(ring) > 0 ? 1 : -1;  // inward is to the left when it turns left
    const double nudge = 1e-7 / length;
    const std::array<double, 2> probe{(a[0] + b[0]) / 2 - turn * (b[1] - a[1]) * nudge,
                                      (a[1] + b[1]) / 2 + turn * (b[0] - a[0]) * nudge};
    int depth = 0;
    for (const Ring& other : rings) {
      if (&other != &ring && Inside(other, probe)) ++depth;
    }
    area += (depth % 2 == 0 ? 1 : -1) * std::fabs(SignedArea(ring));
  }
  return area;
}

std::vector<json> MeshesOf(const json& out) {
  if (!out.contains("meshes")) return {out};
  return out["meshes"].get<std::vector<json>>();
}

// Runs the tool on `file` and checks that it fills the area of its rings.
void ExpectFillsItsRings(const fs::path& file, const ScratchDirectory& dir, double& filled) {
  const ProgramRun run = Tool({"mesh", file.string(), "-o", "out.json"}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  double rings = 0;
  filled = 0;
  for (const json& mesh : MeshesOf(json::parse(ReadFile(dir / "out.json")))) {
    EXPECT_LE(mesh["vertices"].size(), 65536u);
    filled += FillArea(mesh);
    rings += RingsArea(mesh);
  }
  EXPECT_GT(rings, 0);
  EXPECT_NEAR(filled, rings, 1e-6 * rings);
}

TEST(ToolGeo, EveryLayerFillsItsRingsWholeAndFeatureByFeature) {
  const fs::path geo = fs::path(OUTLINE2D_FIXTURES) / "geo";
  for (const char* layer :
       {"ne_110m_admin_0_countries.json", "ne_110m_admin_1_states_provinces.json",
        "ne_110m_lakes.json", "ne_110m_land.json"}) {
    SCOPED_TRACE(layer);
    ScratchDirectory dir;
    double whole = 0;
    ExpectFillsItsRings(geo / layer, dir, whole);
    const json collection = json::parse(ReadFile(geo / layer));
    double byFeature = 0;
    for (size_t f = 0; f < collection["features"].size(); ++f) {
      SCOPED_TRACE("feature " + std::to_string(f));
      json one = {{"type", "FeatureCollection"},
                  {"features", json::array({collection["features"][f]})}};
      WriteFile(dir / "feature.json", one.dump());
      double filled = 0;
      ExpectFillsItsRings(dir / "feature.json", dir, filled);
      byFeature += filled;
    }
    // Features that overlap count twice in the sum, so it is at least the whole.
    EXPECT_GE(byFeature, whole * (1 - 1e-6));
  }
}

// Generated outlines of about `points` points, their coordinates floats (as the tool reads
// them), and the area they enclose from the generator's own rings.
struct Generated {
  std::string name;
  std::vector<std::vector<Ring>> polygons;  // each an outline and its holes
  bool features = false;                    // written as GeoJSON features rather than a list
  double area = 0;
};

double AsFloat(double v) {
  return static_cast<float>(v);
}

std::vector<Generated> GeneratedOutlines(int points) {
  constexpr double kTau = 2 * std::numbers::pi;
  std::vector<Generated> cases;
  {
    Ring circle;
    for (int i = 0; i < points; ++i) {
      const double angle = kTau * i / points;
      const double noisy = 1000 * (1 + 0.01 * std::sin(97 * angle));  // a wavy rim
      circle.push_back({AsFloat(noisy * std::cos(angle)), AsFloat(noisy * std::sin(angle))});
    }
    cases.push_back({"noisy circle", {{circle}}, false, std::fabs(SignedArea(circle))});
  }
  {
    // Needles: tips at 1000, notches at 500; a straight line through it crosses thousands.
    Ring star;
    for (int i = 0; i < points; ++i) {
      const double angle = kTau * i / points, radius = i % 2 == 0 ? 1000 : 500;
      star.push_back({AsFloat(radius * std::cos(angle)), AsFloat(radius * std::sin(angle))});
    }
    cases.push_back({"star", {{star}}, false, std::fabs(SignedArea(star))});
  }
  {
    // 10 000 round holes of points / 10 000 points each.
    const int perHole = std::max(4, points / 10'000);
    std::vector<Ring> square{{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}};
    double area = 1000.0 * 1000;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        Ring& hole = square.emplace_back();
        for (int j = 0; j < perHole; ++j) {
          const double angle = -kTau * j / perHole;
          hole.push_back({AsFloat(10 * x + 5 + 3 * std::cos(angle)),
                          AsFloat(10 * y + 5 + 3 * std::sin(angle))});
        }
        area -= std::fabs(SignedArea(hole));
      }
    }
    cases.push_back({"square with 10 000 holes", {square}, false, area});
  }
  {
    // 10 000 squares side by side as map features, their sides in steps on one lattice, so
    // that neighbours share every point of their common side.
    const int steps = std::max(1, points / 40'000);
    const auto at = [steps](int lattice) { return AsFloat(10.0 * lattice / steps); };
    std::vector<std::vector<Ring>> grid;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        Ring square;
        const int x0 = x * steps, y0 = y * steps;
        for (int j = 0; j < steps; ++j) square.push_back({at(x0 + j), at(y0)});
        for (int j = 0; j < steps; ++j) square.push_back({at(x0 + steps), at(y0 + j)});
        for (int j = 0; j < steps; ++j) square.push_back({at(x0 + steps - j), at(y0 + steps)});
        for (int j = 0; j < steps; ++j) square.push_back({at(x0), at(y0 + steps - j)});
        grid.push_back({square});
      }
    }
    cases.push_back({"grid of 10 000 touching squares", grid, true, 1000.0 * 1000});
  }
  for (Generated& c : cases) c.name += ", " + std::to_string(points) + " points";
  return cases;
}

// The outlines as polygon JSON, or as a GeoJSON FeatureCollection of one Polygon each.
std::string InputJson(const Generated& generated) {
  std::string text;
  char number[64];
  for (size_t p = 0; p < generated.polygons.size(); ++p) {
    if (p) text += ",";
    if (generated.features)
      text += R"({"type":"Feature","geometry":{"type":"Polygon","coordinates":)";
    text += "[";
    const std::vector<Ring>& polygon = generated.polygons[p];
    for (size_t r = 0; r < polygon.size(); ++r) {
      text += r ? ",[" : "[";
      for (size_t i = 0; i < polygon[r].size(); ++i) {
        std::snprintf(number, sizeof number, "%s[%.9g,%.9g]", i ? "," : "", polygon[r][i][0],
                      polygon[r][i][1]);
        text += number;
      }
      if (generated.features) {  // GeoJSON closes its rings
        std::snprintf(number, sizeof number, ",[%.9g,%.9g]", polygon[r][0][0], polygon[r][0][1]);
        text += number;
      }
      text += "]";
    }
    text += "]";
    if (generated.features) text += R"(},"properties":{}})";
  }
  return generated.features ? R"({"type":"FeatureCollection","features":[)" + text + "]}"
                            : "[" + text + "]";
}

TEST(ToolGeo, GeneratedOutlinesTooLargeForOneCallFillTheirRings) {
  for (const Generated& c : GeneratedOutlines(100'000)) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile(dir / "in.json", InputJson(c));
    double filled = 0;
    ExpectFillsItsRings(dir / "in.json", dir, filled);
    EXPECT_NEAR(filled, c.area, 1e-6 * c.area);
  }
}

// The area of the fill triangles of an OBJ output, and the most vertices of one of its meshes.
// (At a million points the JSON output, with every edge-quad vertex spelt out, runs to
// hundreds of megabytes; the OBJ holds the positions and the fill group apart.)
void ObjFill(const std::string& obj, double& area, size_t& largestMesh) {
  std::vector<std::array<double, 2>> vertices;
  area = 0;
  largestMesh = 0;
  size_t meshStart = 0;
  bool inFill = false;
  std::istringstream in(obj);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("v ", 0) == 0) {
      double x = 0, y = 0;
      std::sscanf(line.c_str(), "v %lf %lf", &x, &y);
      vertices.push_back({x, y});
      largestMesh = std::max(largestMesh, vertices.size() - meshStart);
    } else if (line.rfind("o ", 0) == 0) {
      meshStart = vertices.size();
    } else if (line.rfind("g ", 0) == 0) {
      inFill = line == "g fill";
    } else if (inFill && line.rfind("f ", 0) == 0) {
      size_t a = 0, b = 0, c = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "f %zu %zu %zu", &a, &b, &c), 3) << line;
      ASSERT_TRUE(a >= 1 && b >= 1 && c >= 1 && std::max({a, b, c}) <= vertices.size()) << line;
      const auto &p = vertices[a - 1], &q = vertices[b - 1], &r = vertices[c - 1];
      area += std::fabs((q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])) / 2;
    }
  }
}

// Not run under the sanitizers (scripts/test.sh leaves it out there): minutes, not seconds.
TEST(ToolGeo, MillionPointOutlinesFillCompletely) {
  for (const Generated& c : GeneratedOutlines(1'000'000)) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile(dir / "in.json", InputJson(c));
    const ProgramRun run = Tool({"mesh", "in.json", "-o", "out.obj", "-q"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    double filled = 0;
    size_t largestMesh = 0;
    ObjFill(ReadFile(dir / "out.obj"), filled, largestMesh);
    EXPECT_LE(largestMesh, 65536u);
    EXPECT_NEAR(filled, c.area, 1e-6 * c.area);
  }
}

}  // namespace
}  // namespace outline2d::tool_test
