#include "pipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "errors.h"
#include "outline2d/host.h"
#include "polygon_ops.h"
#include "repair.h"
#include "shapes.h"

namespace outline2d::tool {

namespace {

using Clock = std::chrono::steady_clock;
using outline2d::host::Host;

// Runs one stage, recording its time and the peak of host-tracked memory while it ran.
template <typename Fn>
auto Stage(const char* name, std::vector<StageReport>& stages, Fn&& fn) {
  Host::ResetThreadPeak();
  const auto start = Clock::now();
  struct Record {
    const char* name;
    std::vector<StageReport>& stages;
    Clock::time_point start;
    ~Record() {
      const std::chrono::duration<double, std::milli> spent = Clock::now() - start;
      stages.push_back({name, spent.count(), Host::ThreadPeakBytes()});
    }
  } record{name, stages, start};
  try {
    return fn();
  } catch (const outline2d::host::AbortError& e) {
    throw LibraryFailure(name, e.typeName(), e.message());
  }
}

// Vertices and a line list for shapes: a closed shape of n points gives n lines, the last back
// to its first point; an open one gives n - 1.
void ShapesToLines(const std::vector<Shape>& shapes, std::vector<Vertex3>& vertices,
                   std::vector<int32_t>& lines) {
  for (const Shape& shape : shapes) {
    const auto first = static_cast<int32_t>(vertices.size());
    const auto n = static_cast<int32_t>(shape.points.size());
    for (const Point2& p : shape.points) vertices.push_back({p.x, p.y, 0});
    const int32_t lineCount = shape.closed ? n : n - 1;
    for (int32_t k = 0; k < lineCount; ++k) {
      lines.push_back(first + k);
      lines.push_back(first + (k + 1) % n);
    }
  }
}

Point2 PositionOf(const EdgeModel& model, int32_t vertex) {
  return {model.vertices[vertex].x, model.vertices[vertex].y};
}

// The shapes of a model as point lists: a closed shape lists the start of each edge, an open
// one also the end of its last edge.
std::vector<Shape> ModelShapes(const EdgeModel& model) {
  std::vector<Shape> shapes;
  for (int32_t s = 0; s < model.shapeCount(); ++s) {
    const int32_t begin = model.shapeStarts[s], end = model.shapeEnd(s);
    if (begin >= end) continue;
    Shape shape{{}, model.shapeClosed[s] != 0};
    for (int32_t k = begin; k < end; ++k) {
      shape.points.push_back(PositionOf(model, model.edges[k].start));
    }
    if (!shape.closed) shape.points.push_back(PositionOf(model, model.edges[end - 1].end));
    shapes.push_back(std::move(shape));
  }
  return shapes;
}

bool IsUsableRing(const Shape& ring) {
  return ring.points.size() >= 3 && RingArea(ring.points) != 0;
}

std::vector<Shape> ClosedShapes(const std::vector<Shape>& shapes) {
  std::vector<Shape> closed;
  for (const Shape& shape : shapes) {
    if (shape.closed) closed.push_back(shape);
  }
  return closed;
}

// --clean: the closed shapes become the simple rings of their even-odd union; open shapes stay.
EdgeModel CleanModel(const EdgeModel& model, const std::string& file) {
  const std::vector<Shape> shapes = ModelShapes(model);
  std::vector<Shape> rewritten;
  for (Shape& ring : CleanRings(ClosedShapes(shapes))) {
    if (IsUsableRing(ring)) rewritten.push_back(std::move(ring));
  }
  for (const Shape& shape : shapes) {
    if (!shape.closed) rewritten.push_back(shape);
  }
  if (rewritten.empty())
    Refuse(file, "nothing is left after --clean: the outlines enclose no area");
  std::vector<Vertex3> vertices;
  std::vector<int32_t> lines;
  ShapesToLines(rewritten, vertices, lines);
  return EdgesFromLines(vertices, lines);
}

// ShrinkOutlines returns closed outlines first and then the input's open shapes, each of those
// followed by an unused edge slot. This drops the slots and restores the closed flags.
EdgeModel ShrunkModel(const ShrinkResult& shrunk, int32_t openShapes) {
  EdgeModel model;
  model.vertices = shrunk.vertices;
  const auto shapeCount = static_cast<int32_t>(shrunk.shapeStarts.size());
  const int32_t closedShapes = std::max(0, shapeCount - openShapes);
  for (int32_t s = 0; s < shapeCount; ++s) {
    const int32_t begin = shrunk.shapeStarts[s];
    int32_t end =
        s + 1 < shapeCount ? shrunk.shapeStarts[s + 1] : static_cast<int32_t>(shrunk.edges.size());
    const bool closed = s < closedShapes;
    if (!closed) --end;  // the unused slot at the chain's last vertex
    model.shapeStarts.push_back(static_cast<int32_t>(model.edges.size()));
    model.shapeClosed.push_back(closed ? 1 : 0);
    model.edges.insert(model.edges.end(), shrunk.edges.begin() + begin, shrunk.edges.begin() + end);
  }
  return model;
}

int32_t CountOpenShapes(const EdgeModel& model) {
  int32_t open = 0;
  for (uint8_t closed : model.shapeClosed) open += closed == 0;
  return open;
}

// Lays the model out for the fill, whose points are the first E mesh vertices and which reads
// one point per edge start: closed shapes first, each edge of a closed shape leaving a vertex
// of its own (vertex k for edge k), then the open shapes.
EdgeModel ArrangeForFill(const EdgeModel& model, const std::string& file, int32_t& closedShapes,
                         int32_t& closedEdges) {
  EdgeModel arranged;
  closedShapes = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const bool wantClosed = pass == 0;
    for (int32_t s = 0; s < model.shapeCount(); ++s) {
      if ((model.shapeClosed[s] != 0) != wantClosed) continue;
      const int32_t begin = model.shapeStarts[s], end = model.shapeEnd(s), n = end - begin;
      if (n <= 0) continue;
      if (wantClosed && n < 3) {
        Refuse(file, "shape " + std::to_string(s) + ": degenerate ring: a closed loop of " +
                         std::to_string(n) + (n == 1 ? " edge" : " edges"));
      }
      const auto base = static_cast<int32_t>(arranged.vertices.size());
      arranged.shapeStarts.push_back(static_cast<int32_t>(arranged.edges.size()));
      arranged.shapeClosed.push_back(wantClosed ? 1 : 0);
      for (int32_t k = 0; k < n; ++k) {
        arranged.vertices.push_back(model.vertices[model.edges[begin + k].start]);
        const int32_t next = wantClosed ? base + (k + 1) % n : base + k + 1;
        arranged.edges.push_back({base + k, next});
      }
      if (!wantClosed) arranged.vertices.push_back(model.vertices[model.edges[end - 1].end]);
      closedShapes += wantClosed;
    }
    if (wantClosed) closedEdges = static_cast<int32_t>(arranged.edges.size());
  }
  for (Vertex3& v : arranged.vertices) v.z = 0;
  return arranged;
}

void RefuseOversizedMesh(const EdgeModel& model, const std::string& file) {
  const int64_t meshVertices =
      static_cast<int64_t>(model.vertices.size()) + 4 * static_cast<int64_t>(model.edges.size());
  if (meshVertices > kMaxMeshVertices) {
    Refuse(file, "too large: the edge-quad mesh would have " + std::to_string(meshVertices) +
                     " vertices, and its 16-bit indices reach " + std::to_string(kMaxMeshVertices) +
                     " (" + std::to_string(model.edges.size()) + " edges)");
  }
}

SharingReport ReportSharing(const EdgeModel& model) {
  SharingReport report{ScanVertexSharing(model), 0};
  for (int32_t uses : report.plan.useCount) report.sharedVertices += uses >= 2;
  return report;
}

double FillArea(const FilledMesh& mesh) {
  double area = 0;
  const int32_t end =
      std::min(mesh.fillStart + mesh.fillCount, static_cast<int32_t>(mesh.indices.size()));
  for (int32_t i = mesh.fillStart; i + 2 < end; i += 3) {
    const QuadVertex& a = mesh.vertices[mesh.indices[i]];
    const QuadVertex& b = mesh.vertices[mesh.indices[i + 1]];
    const QuadVertex& c = mesh.vertices[mesh.indices[i + 2]];
    const double cross = (static_cast<double>(b.positionX) - a.positionX) *
                             (static_cast<double>(c.positionY) - a.positionY) -
                         (static_cast<double>(b.positionY) - a.positionY) *
                             (static_cast<double>(c.positionX) - a.positionX);
    area += std::fabs(cross) / 2;
  }
  return area;
}

// The closed shapes of a model laid out for the fill as rings, edge k of the model running from
// point k of its ring: the numbering the crossing search reports in.
std::vector<prepare::Ring> FillRings(const EdgeModel& model, int32_t closedShapes) {
  std::vector<prepare::Ring> rings;
  for (int32_t s = 0; s < closedShapes; ++s) {
    prepare::Ring& ring = rings.emplace_back();
    for (int32_t k = model.shapeStarts[s]; k < model.shapeEnd(s); ++k) {
      const Vertex3& v = model.vertices[model.edges[k].start];
      ring.push_back({v.x, v.y});
    }
  }
  return rings;
}

std::string CrossingText(const prepare::Crossing& c, const EdgeModel& model) {
  const auto shapeOf = [&model](int32_t edge) {
    int32_t shape = 0;
    while (shape + 1 < model.shapeCount() && model.shapeStarts[shape + 1] <= edge) ++shape;
    return shape;
  };
  char at[64];
  std::snprintf(at, sizeof at, "(%g, %g)", c.at.x, c.at.y);
  return "edges " + std::to_string(c.first) + " (shape " + std::to_string(shapeOf(c.first)) +
         ") and " + std::to_string(c.second) + " (shape " + std::to_string(shapeOf(c.second)) +
         ") " + (c.overlap ? "overlap near " : "cross at ") + at;
}

// The area a drawing paints, as simple rings that the even-odd fill fills as painted.
std::vector<Shape> ResolveDrawing(const Input& input) {
  prepare::Resolved resolved;
  try {
    resolved = prepare::ResolveDrawing(input.elements, {.tolerance = input.tolerance});
  } catch (const std::invalid_argument& e) {
    Refuse(input.name, e.what());
  }
  if (resolved.rings.empty()) Refuse(input.name, "nothing to fill: the drawing paints no area");
  std::vector<Shape> shapes;
  shapes.reserve(resolved.rings.size());
  for (const prepare::Ring& ring : resolved.rings) {
    Shape shape{{}, true};
    shape.points.reserve(ring.size());
    for (const prepare::FloatPoint& p : ring) shape.points.push_back({p.x, p.y});
    shapes.push_back(std::move(shape));
  }
  return shapes;
}

}  // namespace

PipelineResult RunPipeline(const Input& input, const PipelineOptions& options) {
  const std::string& file = input.name;
  PipelineResult result;
  auto& stages = result.stages;

  EdgeModel model;
  if (input.kind == InputKind::kDrawing) {
    const std::vector<Shape> rings =
        Stage("resolve (fill rules, strokes)", stages, [&] { return ResolveDrawing(input); });
    std::vector<Vertex3> vertices;
    std::vector<int32_t> lines;
    ShapesToLines(rings, vertices, lines);
    model = Stage("LineListToEdges", stages, [&] { return EdgesFromLines(vertices, lines); });
  } else if (input.kind == InputKind::kTriangles) {
    model = Stage("TriangleListToEdges", stages,
                  [&] { return EdgesFromTriangles(input.vertices, input.indices); });
    if (model.edges.empty()) Refuse(file, "the triangles cover no area");
  } else {
    std::vector<Vertex3> vertices = input.vertices;
    std::vector<int32_t> lines = input.indices;
    if (input.kind == InputKind::kOutlines) {
      std::vector<Shape> shapes = input.shapes;
      if (options.repair) {
        const RepairReport repair = Stage("repair (crossings, near points)", stages,
                                          [&] { return RepairRings(shapes, input.features); });
        if (repair.repairedRings > 0) {
          result.warnings.push_back(
              file + ": warning: repaired " + std::to_string(repair.repairedRings) +
              (repair.repairedRings == 1 ? " ring" : " rings") + " of " +
              std::to_string(repair.repairedRegions) +
              (input.features ? " features" : " polygons") +
              " that cross, overlap or nearly touch: rewritten into simple rings under the "
              "even-odd rule (--no-repair keeps them as they are)");
        }
      }
      ShapesToLines(shapes, vertices, lines);
    }
    model = Stage("LineListToEdges", stages, [&] { return EdgesFromLines(vertices, lines); });
  }

  if (options.clean) {
    model = Stage("clean (even-odd union)", stages, [&] { return CleanModel(model, file); });
  }
  if (options.shrink) {
    const int32_t openShapes = CountOpenShapes(model);
    const ShrinkResult shrunk =
        Stage("ShrinkOutlines", stages, [&] { return ShrinkOutlines(model, *options.shrink); });
    model = ShrunkModel(shrunk, openShapes);
    if (model.edges.empty()) Refuse(file, "nothing is left after --shrink: the outlines vanish");
  }
  if (options.flip) {
    Stage("FlipOutlineWinding", stages, [&] {
      FlipOutlineWinding(model);
      return 0;
    });
  }
  if (options.sharing) {
    result.sharing = Stage("ScanVertexSharing", stages, [&] { return ReportSharing(model); });
  }

  result.model = ArrangeForFill(model, file, result.closedShapes, result.closedEdges);
  RefuseOversizedMesh(result.model, file);
  const QuadMesh quads =
      Stage("edge-quad mesh", stages, [&] { return BuildQuadMesh(result.model); });

  result.crossings =
      prepare::FindCrossings(FillRings(result.model, result.closedShapes), 5, result.crossingCount);
  if (result.crossingCount > 0) {
    result.warnings.push_back(
        file + ": warning: " + CrossingText(result.crossings.front(), result.model) + " (" +
        std::to_string(result.crossingCount) + (result.crossingCount == 1 ? " pair" : " pairs") +
        " of crossing or overlapping edges in all); the fill may leave parts out (--clean "
        "rewrites the outlines)");
  }

  const std::vector<OutlineEdge> fillEdges(result.model.edges.begin(),
                                           result.model.edges.begin() + result.closedEdges);
  result.mesh = Stage("FillInterior", stages, [&] { return FillInterior(quads, fillEdges); });
  if (result.closedEdges >= 3 && result.mesh.fillCount == 0) {
    result.warnings.push_back(file + ": warning: the fill came out empty");
  }
  result.bounds =
      Stage("MeasureBounds", stages, [&] { return MeasureBounds(result.model.vertices); });

  if (options.stats) result.outlineArea = EvenOddArea(ClosedShapes(ModelShapes(result.model)));
  result.fillArea = FillArea(result.mesh);
  return result;
}

}  // namespace outline2d::tool
