#include "pipeline.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>

#include "errors.h"
#include "flat_table.h"
#include "outline2d/host.h"
#include "outline2d/split.h"
#include "polygon_ops.h"
#include "progress.h"
#include "repair.h"
#include "shapes.h"

namespace outline2d::tool {

namespace {

using Clock = std::chrono::steady_clock;
using outline2d::host::Host;

// Runs one stage, recording its time and the peak of host-tracked memory while it ran. A stage
// that runs again (once per call of a split input) adds to its record.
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
      auto found = std::find_if(stages.begin(), stages.end(),
                                [this](const StageReport& s) { return s.name == name; });
      if (found == stages.end()) {
        stages.push_back({name, spent.count(), Host::ThreadPeakBytes()});
      } else {
        found->milliseconds += spent.count();
        found->peakBytes = std::max(found->peakBytes, Host::ThreadPeakBytes());
      }
    }
  } record{name, stages, start};
  try {
    return fn();
  } catch (const outline2d::host::AbortError& e) {
    throw LibraryFailure(name, e.typeName(), e.message());
  }
}

// Vertices and a line list for one point list: closed, n points give n lines, the last back to
// its first point; open, n - 1.
template <typename Points>
void AppendLines(const Points& points, bool closed, std::vector<Vertex3>& vertices,
                 std::vector<int32_t>& lines) {
  const auto first = static_cast<int32_t>(vertices.size());
  const auto n = static_cast<int32_t>(points.size());
  for (const auto& p : points) vertices.push_back({p.x, p.y, 0});
  const int32_t lineCount = closed ? n : n - 1;
  for (int32_t k = 0; k < lineCount; ++k) {
    lines.push_back(first + k);
    lines.push_back(k + 1 < n ? first + k + 1 : first);
  }
}

void ShapesToLines(const std::vector<Shape>& shapes, std::vector<Vertex3>& vertices,
                   std::vector<int32_t>& lines) {
  for (const Shape& shape : shapes) AppendLines(shape.points, shape.closed, vertices, lines);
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
        const int32_t next = wantClosed && k + 1 == n ? base : base + k + 1;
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

// Whether `p` lies inside `ring` (crossing number).
bool Inside(const std::vector<Point2>& ring, Point2 p) {
  bool inside = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const Point2 a = ring[i], b = ring[j];
    if ((a.y > p.y) != (b.y > p.y) &&
        p.x < (static_cast<double>(b.x) - a.x) * (p.y - a.y) / (static_cast<double>(b.y) - a.y) +
                  a.x) {
      inside = !inside;
    }
  }
  return inside;
}

// Rings that neither cross nor touch, as given: a ring inside an odd number of others is a
// hole under even-odd. Only for rings a drawing passes on unchanged, which are few.
void MarkHolesByNesting(std::vector<Shape>& shapes) {
  for (Shape& shape : shapes) {
    int depth = 0;
    for (const Shape& other : shapes) {
      if (&other != &shape && Inside(other.points, shape.points.front())) ++depth;
    }
    shape.hole = depth % 2 != 0;
  }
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
    // Resolved rings turn clockwise around holes.
    shape.hole = prepare::RingArea(ring) < 0;
    shapes.push_back(std::move(shape));
  }
  if (resolved.unchanged) MarkHolesByNesting(shapes);
  return shapes;
}

// The steps after the edge model, for one call of the fill: the options' reshaping, the layout
// for the fill, the edge-quad mesh, the crossing check, the fill and the bounds. `knownSimple`:
// the repair has already found that the rings cross nowhere, and unless the options reshape
// them, the check is left out.
MeshPart FillModel(EdgeModel model, const PipelineOptions& options, const std::string& file,
                   PipelineResult& result, bool knownSimple = false) {
  auto& stages = result.stages;
  if (options.clean) {
    model = Stage("clean (even-odd union)", stages, [&] { return CleanModel(model, file); });
  }
  if (options.shrink) {
    const int32_t openShapes = CountOpenShapes(model);
    RequireWithinPolygonRange(model.vertices, "--shrink");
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
  if (options.sharing && !result.sharing) {
    result.sharing = Stage("ScanVertexSharing", stages, [&] { return ReportSharing(model); });
  }

  MeshPart part;
  part.model = ArrangeForFill(model, file, part.closedShapes, part.closedEdges);
  RefuseOversizedMesh(part.model, file);
  QuadMesh quads = Stage("edge-quad mesh", stages, [&] { return BuildQuadMesh(part.model); });

  size_t crossings = 0;
  std::vector<prepare::Crossing> found;
  // The edge model and its layout take the lines and their points as they are: they add no
  // crossing to what the repair searched.
  if (!knownSimple || options.clean || options.shrink) {
    found = prepare::FindCrossings(FillRings(part.model, part.closedShapes), 5, crossings);
  }
  if (crossings > 0 && result.crossingCount == 0) {
    result.warnings.push_back(
        file + ": warning: " + CrossingText(found.front(), part.model) + " (" +
        std::to_string(crossings) + (crossings == 1 ? " pair" : " pairs") +
        " of crossing or overlapping edges in all); the fill may leave parts out (--clean "
        "rewrites the outlines)");
    result.crossings = std::move(found);
  }
  result.crossingCount += crossings;

  std::vector<OutlineEdge> fillEdges(part.model.edges.begin(),
                                     part.model.edges.begin() + part.closedEdges);
  try {
    part.mesh =
        Stage("FillInterior", stages, [&] { return FillInterior(quads, std::move(fillEdges)); });
  } catch (LibraryFailure& e) {
    e.context = "the library could not fill " + std::to_string(part.model.vertices.size()) +
                " points in " + std::to_string(part.closedShapes) +
                " outlines in one call; outlines crossing or touching in ways the repair does "
                "not mend can do that (try without --no-repair, or --clean)";
    throw;
  }
  part.bounds = Stage("MeasureBounds", stages, [&] { return MeasureBounds(part.model.vertices); });
  return part;
}

EdgeModel ModelOfLines(const std::vector<Vertex3>& vertices, const std::vector<int32_t>& lines,
                       PipelineResult& result) {
  return Stage("LineListToEdges", result.stages, [&] { return EdgesFromLines(vertices, lines); });
}

EdgeModel ModelOfShapes(const std::vector<Shape>& shapes, PipelineResult& result) {
  std::vector<Vertex3> vertices;
  std::vector<int32_t> lines;
  ShapesToLines(shapes, vertices, lines);
  return ModelOfLines(vertices, lines, result);
}

// A call's rings, straight from the split.
EdgeModel ModelOfRings(const std::vector<prepare::Ring>& rings, PipelineResult& result) {
  std::vector<Vertex3> vertices;
  std::vector<int32_t> lines;
  for (const prepare::Ring& ring : rings) AppendLines(ring, true, vertices, lines);
  return ModelOfLines(vertices, lines, result);
}

size_t PointCount(const std::vector<Shape>& shapes) {
  size_t points = 0;
  for (const Shape& shape : shapes) points += shape.points.size();
  return points;
}

// Regions for the split: a GeoJSON feature each when features are apart, else the whole.
std::vector<prepare::Region> RegionsOf(const std::vector<Shape>& shapes, bool featuresApart) {
  std::vector<prepare::Region> regions;
  std::map<int32_t, size_t> byFeature;
  for (const Shape& shape : shapes) {
    if (!shape.closed) continue;
    const int32_t feature = featuresApart ? shape.feature : 0;
    auto [it, added] = byFeature.emplace(feature, regions.size());
    if (added) regions.push_back({{}, feature});
    prepare::Ring& ring = regions[it->second].rings.emplace_back();
    for (const Point2& p : shape.points) ring.push_back({p.x, p.y});
  }
  return regions;
}

// Orders the fill triangles of one call by the feature they lie in and records each feature's
// range. Features share a call only when their boxes are apart, so every corner of a triangle
// is a point of the feature it fills, and a corner's position tells the feature.
void GroupFillByFeature(MeshPart& part, const prepare::Batch& batch) {
  FilledMesh& mesh = part.mesh;
  const int32_t triangles = mesh.fillCount / 3;
  const bool oneFeature = std::all_of(batch.features.begin(), batch.features.end(),
                                      [&batch](int32_t f) { return f == batch.features.front(); });
  if (oneFeature) {
    if (triangles > 0) part.features.push_back({batch.features.front(), 0, 3 * triangles});
    return;
  }
  // The batch's points by position, each with its feature; of points at one position, the last
  // ring's.
  size_t points = 0;
  for (const prepare::Ring& ring : batch.rings) points += ring.size();
  FlatTable<uint64_t, int32_t, MixHash> featureAt(points);
  for (size_t r = 0; r < batch.rings.size(); ++r) {
    for (const prepare::FloatPoint& p : batch.rings[r]) {
      *featureAt.insert(PositionKey(p.x, p.y), 0).first = batch.features[r];
    }
  }
  const auto featureOf = [&](const QuadVertex& v) {
    const int32_t* found = featureAt.get(PositionKey(v.positionX, v.positionY));
    return found ? *found : batch.features.front();
  };
  // Each triangle's feature, as the features' rank in their first appearance; then the
  // triangles moved into place, a feature's in their own order.
  std::vector<int32_t> order;  // features in their first appearance
  std::vector<int32_t> rankOf(static_cast<size_t>(triangles));
  const auto begin = mesh.indices.begin() + mesh.fillStart;
  int32_t rank = 0;  // the last triangle's: triangles of one feature tend to come together
  for (int32_t t = 0; t < triangles; ++t) {
    const int32_t feature = featureOf(mesh.vertices[begin[3 * t]]);
    if (order.empty() || order[rank] != feature) {
      auto found = std::find(order.begin(), order.end(), feature);
      if (found == order.end()) found = order.insert(order.end(), feature);
      rank = static_cast<int32_t>(found - order.begin());
    }
    rankOf[t] = rank;
  }
  std::vector<int32_t> first(order.size() + 1, 0);
  for (const int32_t rank : rankOf) ++first[rank + 1];
  for (size_t f = 1; f < first.size(); ++f) first[f] += first[f - 1];
  for (size_t f = 0; f < order.size(); ++f) {
    part.features.push_back({order[f], 3 * first[f], 3 * (first[f + 1] - first[f])});
  }
  const std::vector<int32_t> given(begin, begin + 3 * triangles);
  for (int32_t t = 0; t < triangles; ++t) {
    std::copy_n(given.begin() + 3 * t, 3, begin + 3 * first[rankOf[t]]++);
  }
}

// The area the outlines enclose for --stats, in linear time: signed ring areas, holes (by the
// reader or by their turn after a rewrite) counted negative.
double OutlineArea(const std::vector<Shape>& shapes) {
  double area = 0;
  for (const Shape& shape : shapes) {
    if (!shape.closed) continue;
    const double ring = std::fabs(RingArea(shape.points));
    area += shape.hole ? -ring : ring;
  }
  return area;
}

// Refuses an input of more than kMaxInputPoints points, before any step that costs more.
void RefuseTooManyPoints(const Input& input) {
  int64_t points = static_cast<int64_t>(input.vertices.size());
  for (const Shape& shape : input.shapes) points += static_cast<int64_t>(shape.points.size());
  for (const prepare::Element& element : input.elements) {
    for (const prepare::Subpath& subpath : element.subpaths) {
      points += static_cast<int64_t>(subpath.points.size());
    }
  }
  if (points > kMaxInputPoints) {
    Refuse(input.name, "too large: " + std::to_string(points) + " points (at most " +
                           std::to_string(kMaxInputPoints) + ")");
  }
}

}  // namespace

PipelineResult RunPipeline(const Input& input, const PipelineOptions& options) {
  const std::string& file = input.name;
  RefuseTooManyPoints(input);
  PipelineResult result;
  auto& stages = result.stages;

  if (input.kind == InputKind::kLines || input.kind == InputKind::kTriangles) {
    EdgeModel model;
    if (input.kind == InputKind::kTriangles) {
      RequireWithinPolygonRange(input.vertices, "merging the triangles");
      model = Stage("TriangleListToEdges", stages,
                    [&] { return EdgesFromTriangles(input.vertices, input.indices); });
      if (model.edges.empty()) Refuse(file, "the triangles cover no area");
    } else {
      model = Stage("LineListToEdges", stages,
                    [&] { return EdgesFromLines(input.vertices, input.indices); });
    }
    result.meshes.push_back(FillModel(std::move(model), options, file, result));
  } else {
    std::vector<Shape> shapes;
    bool featuresApart = false;
    bool groupsSimple = false;  // as the repair found the groups: a feature each when apart
    if (input.kind == InputKind::kDrawing) {
      if (options.progress) options.progress->stage("resolving fill rules and strokes");
      shapes =
          Stage("resolve (fill rules, strokes)", stages, [&] { return ResolveDrawing(input); });
    } else {
      shapes = input.shapes;
      if (options.repair) {
        if (options.progress) options.progress->stage("looking for crossings to repair");
        const RepairReport repair = Stage("repair (crossings, near points)", stages,
                                          [&] { return RepairRings(shapes, input.features); });
        result.repairedRings = repair.repairedRings;
        result.repairedRegions = repair.repairedRegions;
        if (repair.repairedRings > 0) {
          result.warnings.push_back(
              file + ": warning: repaired " + std::to_string(repair.repairedRings) +
              (repair.repairedRings == 1 ? " ring" : " rings") + " of " +
              std::to_string(repair.repairedRegions) + (input.features ? " feature" : " polygon") +
              (repair.repairedRegions == 1 ? "" : "s") +
              " that cross, overlap or nearly touch: rewritten into simple rings under the "
              "even-odd rule (--no-repair keeps them as they are)");
        }
        // Features that cross one another are filled apart, so that neither cancels the other.
        featuresApart = input.features && repair.regionsOverlap;
        // Features not kept apart share one region below, which the repair's groups do not tell.
        groupsSimple = repair.groupsSimple && (featuresApart || !input.features);
      }
    }
    if (options.stats) result.outlineArea = OutlineArea(shapes);
    const size_t points = PointCount(shapes);
    bool anyOpen = false;
    for (const Shape& shape : shapes) anyOpen = anyOpen || !shape.closed;
    // One call, as long as its mesh can be addressed; if the fill cannot take that many
    // points, the split below takes over.
    bool split = featuresApart || static_cast<int64_t>(points) * 5 > kMaxMeshVertices;
    if (!split || anyOpen) {
      if (options.progress) options.progress->stage("filling");
      const size_t warnings = result.warnings.size();
      try {
        result.meshes.push_back(FillModel(ModelOfShapes(shapes, result), options, file, result));
      } catch (const LibraryFailure&) {
        if (anyOpen || points <= static_cast<size_t>(kCallPoints)) throw;
        result.warnings.resize(warnings);
        result.crossings.clear();
        result.crossingCount = 0;
        split = true;
      }
    }
    if (split && result.meshes.empty()) {
      if (options.progress) options.progress->stage("splitting into calls");
      const std::vector<prepare::Batch> batches = Stage("split into calls", stages, [&] {
        return prepare::SplitIntoCalls(RegionsOf(shapes, featuresApart),
                                       {.maxPoints = kCallPoints});
      });
      for (size_t b = 0; b < batches.size(); ++b) {
        if (options.progress) options.progress->update("filling", b, batches.size());
        // Whole groups that the repair found simple, in calls of regions whose boxes are apart.
        const bool knownSimple = groupsSimple && !batches[b].reshaped;
        MeshPart part =
            FillModel(ModelOfRings(batches[b].rings, result), options, file, result, knownSimple);
        if (input.features) GroupFillByFeature(part, batches[b]);
        result.meshes.push_back(std::move(part));
      }
      result.calls = static_cast<int32_t>(batches.size());
    }
    if (result.meshes.empty()) Refuse(file, "nothing to fill");
  }

  int32_t closedEdges = 0, fillCount = 0;
  for (const MeshPart& part : result.meshes) {
    closedEdges += part.closedEdges;
    fillCount += part.mesh.fillCount;
    result.fillArea += FillArea(part.mesh);
  }
  if (closedEdges >= 3 && fillCount == 0) {
    result.warnings.push_back(file + ": warning: the fill came out empty");
  }
  if (options.stats && input.kind != InputKind::kOutlines && input.kind != InputKind::kDrawing) {
    for (const MeshPart& part : result.meshes) {
      result.outlineArea += EvenOddArea(ClosedShapes(ModelShapes(part.model)));
    }
  }
  return result;
}

}  // namespace outline2d::tool
