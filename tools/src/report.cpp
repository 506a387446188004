#include "report.h"

#include <cstdio>
#include <string>

namespace outline2d::tool {

namespace {

std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

std::string Bytes(int64_t bytes) {
  if (bytes < 10 * 1024) return std::to_string(bytes) + " B";
  if (bytes < 10 * 1024 * 1024) return Format("%.1f KiB", bytes / 1024.0);
  return Format("%.1f MiB", bytes / (1024.0 * 1024.0));
}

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
      closed += shape.closed;
      points += shape.points.size();
    }
    text += std::to_string(input.shapes.size()) + " outlines (" + std::to_string(closed) +
            " closed, " + std::to_string(input.shapes.size() - closed) + " open), " +
            std::to_string(points) + " points";
  } else if (input.kind == InputKind::kDrawing) {
    size_t filled = 0, stroked = 0, points = 0;
    for (const prepare::Element& element : input.elements) {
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
    text += "a triangle mesh: " + std::to_string(input.vertices.size()) + " vertices, " +
            std::to_string(input.indices.size() / 3) + " triangles";
  }
  return text;
}

void PrintStats(std::ostream& out, const Input& input, const PipelineResult& result) {
  const EdgeModel& model = result.model;
  const FilledMesh& mesh = result.mesh;
  const int32_t openShapes = model.shapeCount() - result.closedShapes;
  const size_t quadVertices = model.vertices.size() + 4 * model.edges.size();
  Row(out, "input", DescribeInput(input));
  Row(out, "edge model",
      std::to_string(model.vertices.size()) + " vertices, " + std::to_string(model.edges.size()) +
          " edges, " + std::to_string(model.shapeCount()) + " shapes (" +
          std::to_string(result.closedShapes) + " closed, " + std::to_string(openShapes) +
          " open)");
  Row(out, "edge quads",
      std::to_string(quadVertices) + " mesh vertices, " + std::to_string(mesh.fillStart) +
          " indices (" + std::to_string(mesh.fillStart / 3) + " triangles)");
  Row(out, "fill",
      std::to_string(result.closedEdges) + " edges of " + std::to_string(result.closedShapes) +
          " closed outlines filled: " + std::to_string(mesh.fillCount / 3) + " triangles, " +
          std::to_string(mesh.vertices.size() - quadVertices) + " vertices added");
  Row(out, "open shapes",
      openShapes == 0 ? std::string("none")
                      : std::to_string(openShapes) +
                            " kept in the edge-quad mesh, not filled (the fill takes closed "
                            "outlines only)");
  const double ratio = result.outlineArea > 0 ? 100 * result.fillArea / result.outlineArea : 0;
  Row(out, "areas",
      Format("outline %.6g, fill %.6g (%.2f %% of the outline)", result.outlineArea,
             result.fillArea, ratio));
  const OutlineBounds& b = result.bounds;
  Row(out, "bounds",
      Format("centre (%g, %g), ", b.centerX, b.centerY) +
          Format("extents (%g, %g)", b.extentX, b.extentY));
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
    peak = std::max(peak, stage.peakBytes);
  }
  Row(out, "peak memory", Bytes(peak) + " tracked by the host");
}

void PrintSharing(std::ostream& out, const PipelineResult& result) {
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
    for (size_t v = 0; v < sharing.plan.useCount.size() && listed < 5; ++v) {
      if (sharing.plan.useCount[v] < 2) continue;
      text += (listed++ ? ", " : "") + std::string("vertex ") + std::to_string(v) + " starts " +
              std::to_string(sharing.plan.useCount[v]);
    }
    text += sharing.sharedVertices > 5 ? ", ...)" : ")";
  }
  Row(out, "sharing", text);
}

}  // namespace outline2d::tool
