// Loads the installed library through the installed reference host and measures a square.
#include <cstdio>
#include <exception>

#include "outline2d/host.h"

int main() {
  using namespace outline2d::host;
  try {
    Host::Load(OUTLINE2D_LIBRARY);
    HostArray<Vertex3> square{{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}};
    const OutlineBounds b = MeasureBounds(square);
    std::printf("centre %g %g extents %g %g\n", b.centerX, b.centerY, b.extentX, b.extentY);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "consumer: %s\n", e.what());
    return 1;
  }
  return 0;
}
