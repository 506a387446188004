// Typed calls of the routines that go through the host's polygon services: the outline of a
// triangle list, and the contraction of outlines. Each runs through Host::Invoke.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outline2d/host.h"

namespace outline2d::host {

// A closed outline over new vertices, as TriangleListToEdges returns it.
struct TriangleOutline {
  ResultArray<Vertex3> vertices;
  ResultArray<OutlineEdge> edges;
  ResultArray<int32_t> shapeStarts;
  ResultArray<uint8_t> shapeClosed;
};

TriangleOutline TriangleListToEdges(ArrayRef<Vertex3> vertices, ArrayRef<int32_t> triangles);

// ShrinkOutlines' result: the contracted closed outlines first, then the open shapes of the
// input; the last `openShapes` entries of shapeStarts are the open ones.
struct ShrunkOutline {
  ResultArray<Vertex3> vertices;
  ResultArray<OutlineEdge> edges;
  ResultArray<int32_t> shapeStarts;
};

ShrunkOutline ShrinkOutlines(ArrayRef<Vertex3> vertices, ArrayRef<OutlineEdge> edges,
                             ArrayRef<int32_t> shapeStarts, ArrayRef<uint8_t> shapeClosed,
                             float amount);

// The result blocks that the polygon services handed out, and the clean-ups that freed them.
struct PolygonBlockCounts {
  int64_t live = 0;      // returned and not yet cleaned up
  int64_t returned = 0;  // since the process started
  int64_t cleanedUp = 0;
  int64_t strayCleanups = 0;  // clean-up calls naming blocks that were not live
};
PolygonBlockCounts CountPolygonBlocks();

// What one execute service received, as recorded while a trace runs on the calling thread.
struct PolygonRequest {
  std::string service;  // "Clipper2D" or "ClipperOffset2D"
  std::vector<Point2> points;
  std::vector<int32_t> pathSizes;
  std::vector<PathParams> pathParams;
};
// The requests recorded on this thread since the last call; clears the record.
std::vector<PolygonRequest> TakePolygonRequests();

}  // namespace outline2d::host
