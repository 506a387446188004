/*
 * Turns the input description and the pipeline's result into the text for the statistics and
 * sharing reports. PrintStats first sums over all meshes, so that a result split into several
 * parts reads as one, and then prints labelled rows followed by a table of stages. Numbers are
 * formatted through snprintf into fixed buffers, which leaves the state of the output stream
 * alone. The functions only read what they are given.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace outline2d::tool {

namespace {

// printf ignores surplus arguments, so a format may use fewer than four values. All of them must
// be doubles, and text beyond 159 characters is cut off.
std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

// The unit changes at ten of the next one, which keeps at least two digits before the point: 10239
// prints as "10239 B" and 10240 as "10.0 KiB".
std::string Bytes(int64_t bytes) {
  if (bytes < 10 * 1024) return std::to_string(bytes) + " B";
  if (bytes < 10 * 1024 * 1024) return Format("%.1f KiB", bytes / 1024.0);
  return Format("%.1f MiB", bytes / (1024.0 * 1024.0));
}

// Pads the label to 14 columns so that the texts line up. A label of 14 characters or more would
// run straight into its text.
void Row(std::ostream& out, const char* label, const std::string& text) {
  char padded[32];
  std::snprintf(padded, sizeof padded, "%-14s", label);
  out << padded << text << '\n';
}

}  // namespace

std::string DescribeInput(const Input& input) {
  std::string text = input.name + ": ";
  if (input.kind == InputKind::kOutlines) {
    size_t closed = 0, points = 0;
    for (const Shape& shape : input.shapes) {
      // A bool adds 0 or 1, so this counts the closed shapes.
      closed += shape.closed;
      points += shape.points.size();
    }
    text += std::to_string(input.shapes.size()) + " outlines (" + std::to_string(closed) +
            " closed, " + std::to_string(input.shapes.size() - closed) + " open), " +
            std::to_string(points) + " points";
  } else if (input.kind == InputKind::kDrawing) {
    size_t filled = 0, stroked = 0, points = 0;
    for (const prepare::Element& element : input.elements) {
      // An element with both a fill and a stroke is counted in both numbers, so they can add up to
      // more than the elements.
      filled += element.fill.has_value();
      stroked += element.stroke.has_value();
      for (const prepare::Subpath& subpath : element.subpaths) points += subpath.points.size();
    }
    char tolerance[32];
    std::snprintf(tolerance, sizeof tolerance, "%g", input.tolerance);
    text += "a drawing of " + std::to_string(input.elements.size()) + " elements (" +
            std::to_string(filled) + " filled, " + std::to_string(stroked) + " stroked), " +
            std::to_string(points) + " points, curves flattened within " + tolerance;
  } else if (input.kind == InputKind::kLines) {
    text += "a line list: " + std::to_string(input.vertices.size()) + " vertices, " +
            std::to_string(input.indices.size() / 2) + " lines";
  } else {
    // Every kind not handled above ends here and is described as triangles, so a new input kind
    // needs a branch of its own.
    text += "a triangle mesh: " + std::to_string(input.vertices.size()) + " vertices, " +
            std::to_string(input.indices.size() / 3) + " triangles";
  }
  return text;
}

void PrintStats(std::ostream& out, const Input& input, const PipelineResult& result) {
  int64_t vertices = 0, edges = 0, shapes = 0, closedShapes = 0, closedEdges = 0;
  int64_t quadVertices = 0, quadIndices = 0, fillTriangles = 0, fillVertices = 0;
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const MeshPart& part : result.meshes) {
    const EdgeModel& model = part.model;
    // The edge-quad mesh has one vertex per outline vertex and four per edge. A square with 4
    // vertices and 4 edges has 4 + 16 = 20; whatever the mesh holds beyond that was added by the
    // fill.
    const int64_t quads = static_cast<int64_t>(model.vertices.size() + 4 * model.edges.size());
    vertices += static_cast<int64_t>(model.vertices.size());
    edges += static_cast<int64_t>(model.edges.size());
    shapes += model.shapeCount();
    closedShapes += part.closedShapes;
    closedEdges += part.closedEdges;
    quadVertices += quads;
    // The fill's indices follow those of the edge quads, so the position where the fill starts is
    // also the number of quad indices.
    quadIndices += part.mesh.fillStart;
    fillTriangles += part.mesh.fillCount / 3;
    fillVertices += static_cast<int64_t>(part.mesh.vertices.size()) - quads;
    const OutlineBounds& b = part.bounds;
    // Extents are half sizes, so centres and extents of several meshes cannot be merged directly;
    // they are turned into minimum and maximum first. In x, 0 ± 1 and 4 ± 2 give -1 to 6, printed
    // below as centre 2.5 and extent 3.5.
    minX = std::min<double>(minX, b.centerX - b.extentX);
    maxX = std::max<double>(maxX, b.centerX + b.extentX);
    minY = std::min<double>(minY, b.centerY - b.extentY);
    maxY = std::max<double>(maxY, b.centerY + b.extentY);
  }
  const int64_t openShapes = shapes - closedShapes;
  const auto count = [](int64_t n) { return std::to_string(n); };
  Row(out, "input", DescribeInput(input));
  Row(out, "edge model",
      count(vertices) + " vertices, " + count(edges) + " edges, " + count(shapes) + " shapes (" +
          count(closedShapes) + " closed, " + count(openShapes) + " open)");
  Row(out, "edge quads",
      count(quadVertices) + " mesh vertices, " + count(quadIndices) + " indices (" +
          count(quadIndices / 3) + " triangles)");
  Row(out, "fill",
      count(closedEdges) + " edges of " + count(closedShapes) + " closed outlines filled: " +
          count(fillTriangles) + " triangles, " + count(fillVertices) + " vertices added" +
          (result.calls > 1 ? " in " + count(result.calls) + " calls" : std::string()));
  if (result.meshes.size() > 1) {
    Row(out, "meshes",
        count(static_cast<int64_t>(result.meshes.size())) + ", each within " +
            count(kMaxMeshVertices) + " vertices");
  }
  Row(out, "open shapes",
      openShapes == 0 ? std::string("none")
                      : count(openShapes) +
                            " kept in the edge-quad mesh, not filled (the fill takes closed "
                            "outlines only)");
  // The outline area is zero when nothing closed was read or when it was not measured, and the
  // ratio then stays 0 instead of dividing by zero.
  const double ratio = result.outlineArea > 0 ? 100 * result.fillArea / result.outlineArea : 0;
  Row(out, "areas",
      Format("outline %.6g, fill %.6g (%.2f %% of the outline)", result.outlineArea,
             result.fillArea, ratio));
  Row(out, "bounds",
      Format("centre (%g, %g), ", (minX + maxX) / 2, (minY + maxY) / 2) +
          Format("extents (%g, %g)", (maxX - minX) / 2, (maxY - minY) / 2));
  Row(out, "crossings",
      result.crossingCount == 0 ? std::string("none")
                                : std::to_string(result.crossingCount) + " between filled edges");
  out << "stage           time      peak host memory\n";
  int64_t peak = 0;
  for (const StageReport& stage : result.stages) {
    char line[160];
    std::snprintf(line, sizeof line, "  %-24s %9.3f ms  %s\n", stage.name.c_str(),
                  stage.milliseconds, Bytes(stage.peakBytes).c_str());
    out << line;
    // The overall peak is the largest peak of a single stage, not their sum.
    peak = std::max(peak, stage.peakBytes);
  }
  Row(out, "peak memory", Bytes(peak) + " tracked by the host");
}

void PrintSharing(std::ostream& out, const PipelineResult& result) {
  // The report exists only when the sharing scan was asked for; otherwise nothing is printed.
  if (!result.sharing) return;
  const SharingReport& sharing = *result.sharing;
  std::string text = sharing.plan.anyShared ? std::to_string(sharing.sharedVertices) +
                                                  " vertices start two or more edges"
                                            : std::string("no vertex starts more than one edge");
  text += "; a split would use " + std::to_string(sharing.plan.slotCount) + " vertex copies for " +
          std::to_string(sharing.plan.useCount.size()) + " vertices";
  if (sharing.plan.anyShared) {
    text += " (";
    int listed = 0;
    // Names at most the first five vertices that start two or more edges, in index order. The loop
    // ends at the fifth, and the closing text adds dots if sharedVertices says there are more:
    // with 7 shared vertices, five are listed and then ", ...".
    for (size_t v = 0; v < sharing.plan.useCount.size() && listed < 5; ++v) {
      if (sharing.plan.useCount[v] < 2) continue;
      // `listed++` does two jobs: it picks the separator, none before the first entry, and counts
      // the entry towards the limit.
      text += (listed++ ? ", " : "") + std::string("vertex ") + std::to_string(v) + " starts " +
              std::to_string(sharing.plan.useCount[v]);
    }
    text += sharing.sharedVertices > 5 ? ", ...)" : ")";
  }
  Row(out, "sharing", text);
}

}  // namespace outline2d::tool
