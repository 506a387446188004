// Loads the library through the reference host and prints the bounds of the outlines in a
// polygon JSON file (a list of rings, each a list of [x, y]).
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "outline2d/host.h"

int main(int argc, char** argv) {
  using namespace outline2d::host;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s POLYGON.json\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open the file\n", argv[1]);
    return 2;
  }
  std::vector<Vertex3> points;
  try {
    for (const auto& ring : nlohmann::json::parse(in)) {
      for (const auto& p : ring) points.push_back({p.at(0).get<float>(), p.at(1).get<float>(), 0});
    }
  } catch (const nlohmann::json::exception& e) {
    std::fprintf(stderr, "%s: not a list of rings of [x, y]: %s\n", argv[1], e.what());
    return 2;
  }
  HostArray<Vertex3> vertices(std::move(points));
  const OutlineBounds b = MeasureBounds(vertices);
  std::printf("%zu vertices, centre (%g, %g), extents (%g, %g)\n", vertices.data().size(),
              b.centerX, b.centerY, b.extentX, b.extentY);
  return 0;
}
