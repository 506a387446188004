// Maps and large outlines through the tool: every Natural Earth layer of the fixtures, whole and
// feature by feature, fills exactly the area of the rings the tool handed to the library, and
// generated outlines too large for one call of the library fill completely across meshes.
#include <gtest/gtest.h>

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

// A ring list of generated outlines written as polygon JSON.
std::string PolygonJson(const std::vector<std::vector<Ring>>& polygons) {
  std::string text = "[";
  char number[64];
  for (size_t p = 0; p < polygons.size(); ++p) {
    text += p ? ",[" : "[";
    for (size_t r = 0; r < polygons[p].size(); ++r) {
      text += r ? ",[" : "[";
      for (size_t i = 0; i < polygons[p][r].size(); ++i) {
        std::snprintf(number, sizeof number, "%s[%.9g,%.9g]", i ? "," : "", polygons[p][r][i][0],
                      polygons[p][r][i][1]);
        text += number;
      }
      text += "]";
    }
    text += "]";
  }
  return text + "]";
}

TEST(ToolGeo, GeneratedOutlinesTooLargeForOneCallFillCompletely) {
  constexpr int kPoints = 100000;
  struct Case {
    const char* name;
    std::vector<std::vector<Ring>> polygons;
    double area;  // from the generator's own rings
  };
  std::vector<Case> cases;
  {
    Ring circle;
    for (int i = 0; i < kPoints; ++i) {
      const double angle = 2 * std::numbers::pi * i / kPoints;
      const double noisy = 1000 * (1 + 0.01 * std::sin(97 * angle));  // a wavy rim
      circle.push_back({noisy * std::cos(angle), noisy * std::sin(angle)});
    }
    cases.push_back({"noisy circle", {{circle}}, std::fabs(SignedArea(circle))});
  }
  {
    std::vector<Ring> square{{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}};
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        const double x0 = 10 * x + 3, y0 = 10 * y + 3;
        square.push_back({{x0, y0}, {x0, y0 + 4}, {x0 + 4, y0 + 4}, {x0 + 4, y0}});
      }
    }
    cases.push_back({"square with 10 000 holes", {square}, 1000.0 * 1000 - 10000 * 16});
  }
  {
    std::vector<std::vector<Ring>> grid;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        grid.push_back({{{10.0 * x, 10.0 * y},
                         {10.0 * x + 10, 10.0 * y},
                         {10.0 * x + 10, 10.0 * y + 10},
                         {10.0 * x, 10.0 * y + 10}}});
      }
    }
    cases.push_back({"grid of 10 000 touching squares", grid, 1000.0 * 1000});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory dir;
    WriteFile(dir / "in.json", PolygonJson(c.polygons));
    double filled = 0;
    ExpectFillsItsRings(dir / "in.json", dir, filled);
    EXPECT_NEAR(filled, c.area, 1e-6 * c.area);
  }
}

}  // namespace
}  // namespace outline2d::tool_test
