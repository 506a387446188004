/*
 * Draws the meshes of a pipeline result as one SVG text: the filled triangles, a band for each
 * edge quad, the outlines, optional vertex numbers and a caption. The bounds of the outline
 * vertices of all meshes set one scale, and each drawing step maps its coordinates through that
 * same view, so the layers line up. The steps append to one pugixml tree, which is turned into
 * text at the end. SVG paints in document order, so the order of the steps decides what lies on
 * top.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <pugixml.hpp>
#include <sstream>

namespace outline2d::tool {

namespace {

// Both margins come out of this size, so the outline itself gets 800 - 2 * 20 = 760 pixels along
// its longer side.
constexpr double kPictureSize = 800;  // the longer side, in pixels
constexpr double kMargin = 20;
constexpr double kCaptionHeight = 28;
constexpr double kQuadHalfWidth = 3.0;  // how wide the edge quads are drawn, in pixels

const char* const kFillColour = "#8cbff2";
const char* const kQuadColour = "#e8871e";
const char* const kOutlineColour = "#1f2933";
const char* const kOpenColour = "#b03a2e";

// Maps outline coordinates (y up) to picture pixels (y down).
class View {
 public:
  // One scale serves both axes, so shapes keep their proportions. Bounds of 190 by 95 give a scale
  // of 760 / 190 = 4 and a view of 800 by 420 pixels.
  explicit View(const PipelineResult& result) {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const MeshPart& part : result.meshes) {
      for (const Vertex3& v : part.model.vertices) {
        minX = std::min<double>(minX, v.x);
        maxX = std::max<double>(maxX, v.x);
        minY = std::min<double>(minY, v.y);
        maxY = std::max<double>(maxY, v.y);
      }
    }
    // The floor keeps the division below from being by zero when all vertices coincide.
    const double span = std::max({maxX - minX, maxY - minY, 1e-30});
    scale_ = (kPictureSize - 2 * kMargin) / span;
    minX_ = minX;
    maxY_ = maxY;
    width_ = std::ceil((maxX - minX) * scale_ + 2 * kMargin);
    height_ = std::ceil((maxY - minY) * scale_ + 2 * kMargin);
  }
  double x(double value) const { return kMargin + (value - minX_) * scale_; }
  // Measured down from the greatest y, which turns the axis over: the top of the outline lands at
  // pixel 20, just under the margin.
  double y(double value) const { return kMargin + (maxY_ - value) * scale_; }
  double width() const { return width_; }
  double height() const { return height_; }

 private:
  double scale_ = 1, minX_ = 0, maxY_ = 0, width_ = 0, height_ = 0;
};

// Two decimals at most, without trailing zeros, to keep the SVG short: 12.50 becomes "12.5" and
// 100.00 becomes "100". The format always writes a decimal point, so the stripping stops there and
// never eats the zeros of a whole number.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // A tiny negative such as -0.001 prints as "-0.00" and is stripped to "-0".
  return s == "-0" ? "0" : s;
}

std::string Pair(double x, double y) {
  return Number(x) + "," + Number(y);
}

// A pugi::xml_node is a handle into the document, so the returned copy still adds to the same
// tree.
pugi::xml_node Group(pugi::xml_node parent, const char* id) {
  pugi::xml_node group = parent.append_child("g");
  group.append_attribute("id") = id;
  return group;
}

void DrawFill(pugi::xml_node svg, const PipelineResult& result, const View& view) {
  pugi::xml_node group = Group(svg, "fill");
  group.append_attribute("fill") = kFillColour;
  group.append_attribute("stroke") = "#ffffff";
  group.append_attribute("stroke-width") = "0.6";
  group.append_attribute("stroke-linejoin") = "round";
  for (const MeshPart& part : result.meshes) {
    const FilledMesh& mesh = part.mesh;
    // Clamped to the index list, so a range that claims more indices than there are is cut short.
    const int32_t end =
        std::min(mesh.fillStart + mesh.fillCount, static_cast<int32_t>(mesh.indices.size()));
    // Steps over whole triangles; one or two indices left at the end are not drawn.
    for (int32_t i = mesh.fillStart; i + 2 < end; i += 3) {
      std::string points;
      for (int c = 0; c < 3; ++c) {
        const QuadVertex& v = mesh.vertices[mesh.indices[i + c]];
        if (c != 0) points += ' ';
        points += Pair(view.x(v.positionX), view.y(v.positionY));
      }
      group.append_child("polygon").append_attribute("points") = points.c_str();
    }
  }
}

// The quads' corners sit on the outline; a renderer widens them. The picture draws each as a
// band along its edge, from corner 0 to corner 1.
void DrawQuads(pugi::xml_node svg, const PipelineResult& result, const View& view) {
  pugi::xml_node group = Group(svg, "edge-quads");
  group.append_attribute("fill") = kQuadColour;
  group.append_attribute("fill-opacity") = "0.75";
  for (const MeshPart& part : result.meshes) {
    const size_t outlineVertices = part.model.vertices.size();
    for (size_t k = 0; k < part.model.edges.size(); ++k) {
      // The mesh's vertices must hold the outline's vertices first, then four corners per edge in
      // edge order: with 10 outline vertices, edge 2 has its corners 0 and 1 at 18 and 19.
      const QuadVertex& c0 = part.mesh.vertices[outlineVertices + 4 * k];
      const QuadVertex& c1 = part.mesh.vertices[outlineVertices + 4 * k + 1];
      const double ax = view.x(c0.positionX), ay = view.y(c0.positionY);
      const double bx = view.x(c1.positionX), by = view.y(c1.positionY);
      const double length = std::hypot(bx - ax, by - ay);
      // An edge without length has no direction, and normalising it would divide by zero.
      if (length == 0) continue;
      // The edge's normal, scaled to half the band's width. It is taken in pixels, so the band is
      // 6 pixels wide at any scale: an edge from (20,50) to (120,50) gets corners at y 53 and 47.
      const double nx = -(by - ay) / length * kQuadHalfWidth,
                   ny = (bx - ax) / length * kQuadHalfWidth;
      const std::string points = Pair(ax + nx, ay + ny) + " " + Pair(bx + nx, by + ny) + " " +
                                 Pair(bx - nx, by - ny) + " " + Pair(ax - nx, ay - ny);
      group.append_child("polygon").append_attribute("points") = points.c_str();
    }
  }
}

void DrawOutlines(pugi::xml_node svg, const PipelineResult& result, const View& view) {
  pugi::xml_node group = Group(svg, "outline");
  group.append_attribute("fill") = "none";
  group.append_attribute("stroke-width") = "1.2";
  group.append_attribute("stroke-linejoin") = "round";
  for (const MeshPart& part : result.meshes) {
    const EdgeModel& model = part.model;
    for (int32_t s = 0; s < model.shapeCount(); ++s) {
      const bool closed = model.shapeClosed[s] != 0;
      std::string d;
      // Each edge adds only its start, which relies on every edge of a shape starting where the
      // one before it ends.
      for (int32_t k = model.shapeStarts[s]; k < model.shapeEnd(s); ++k) {
        const Vertex3& a = model.vertices[model.edges[k].start];
        d += (d.empty() ? "M" : " L") + Pair(view.x(a.x), view.y(a.y));
      }
      if (closed) {
        // Draws the last edge back to the first point, so that point is not repeated.
        d += " Z";
      } else if (model.shapeEnd(s) > model.shapeStarts[s]) {
        // An open chain has no closing edge, so the end of its last edge must be added. The check
        // above ensures there is a last edge.
        const Vertex3& b = model.vertices[model.edges[model.shapeEnd(s) - 1].end];
        d += " L" + Pair(view.x(b.x), view.y(b.y));
      }
      pugi::xml_node path = group.append_child("path");
      path.append_attribute("d") = d.c_str();
      path.append_attribute("stroke") = closed ? kOutlineColour : kOpenColour;
      if (!closed) path.append_attribute("stroke-dasharray") = "6 3";
    }
  }
}

void DrawVertexNumbers(pugi::xml_node svg, const PipelineResult& result, const View& view) {
  pugi::xml_node group = Group(svg, "vertex-numbers");
  group.append_attribute("font-family") = "sans-serif";
  group.append_attribute("font-size") = "9";
  group.append_attribute("fill") = "#000000";
  for (const MeshPart& part : result.meshes) {
    // The numbers are the indices that the edges' start and end refer to, and begin again at 0 for
    // each mesh.
    for (size_t i = 0; i < part.model.vertices.size(); ++i) {
      const Vertex3& v = part.model.vertices[i];
      pugi::xml_node text = group.append_child("text");
      text.append_attribute("x") = Number(view.x(v.x) + 2).c_str();
      text.append_attribute("y") = Number(view.y(v.y) - 2).c_str();
      text.text() = std::to_string(i).c_str();
    }
  }
}

// Counts come from the model, not from what was drawn: an edge of zero length is counted here
// though DrawQuads skips it.
std::string CaptionText(const PipelineResult& result, const std::string& title) {
  int64_t triangles = 0, edges = 0, closed = 0, open = 0;
  for (const MeshPart& part : result.meshes) {
    triangles += part.mesh.fillCount / 3;
    edges += static_cast<int64_t>(part.model.edges.size());
    closed += part.closedShapes;
    open += part.model.shapeCount() - part.closedShapes;
  }
  std::string caption = title.empty() ? "" : title + ": ";
  caption += std::to_string(triangles) + " fill triangles, " + std::to_string(edges) +
             " edge quads, " + std::to_string(closed) + " closed outlines";
  if (open > 0) caption += ", " + std::to_string(open) + " open (dashed, not filled)";
  if (result.meshes.size() > 1) caption += ", " + std::to_string(result.meshes.size()) + " meshes";
  return caption;
}

// A generous width for 13-pixel sans-serif text, so that the caption is never cut off.
double CaptionWidth(const std::string& caption) {
  // Counts bytes, so a title with multi-byte UTF-8 characters only gets more room. 100 bytes give
  // 790 pixels.
  return 2 * kMargin + 7.5 * caption.size();
}

void DrawCaption(pugi::xml_node svg, const View& view, const std::string& caption) {
  pugi::xml_node text = svg.append_child("text");
  text.append_attribute("id") = "caption";
  text.append_attribute("x") = Number(kMargin).c_str();
  // The baseline lies 10 pixels above the picture's bottom edge, in the strip added below the
  // view.
  text.append_attribute("y") = Number(view.height() + kCaptionHeight - 10).c_str();
  text.append_attribute("font-family") = "sans-serif";
  text.append_attribute("font-size") = "13";
  text.append_attribute("fill") = "#333333";
  // pugixml escapes the text when saving, so a title may contain & or <.
  text.text() = caption.c_str();
}

}  // namespace

std::string DrawSvgPicture(const PipelineResult& result, const PictureOptions& options) {
  const View view(result);
  pugi::xml_document document;
  pugi::xml_node svg = document.append_child("svg");
  const std::string caption = CaptionText(result, options.title);
  // The caption is made before the drawing because a long one widens the picture beyond the view.
  const double width = std::max({view.width(), 360.0, CaptionWidth(caption)});
  const double height = view.height() + kCaptionHeight;
  svg.append_attribute("xmlns") = "http://www.w3.org/2000/svg";
  svg.append_attribute("width") = Number(width).c_str();
  svg.append_attribute("height") = Number(height).c_str();
  // The same size as width and height, so one drawing unit is one pixel.
  svg.append_attribute("viewBox") = ("0 0 " + Number(width) + " " + Number(height)).c_str();
  // Must stay the first child: added later, it would cover the drawing.
  pugi::xml_node background = svg.append_child("rect");
  background.append_attribute("width") = "100%";
  background.append_attribute("height") = "100%";
  background.append_attribute("fill") = "#ffffff";
  DrawFill(svg, result, view);
  DrawQuads(svg, result, view);
  DrawOutlines(svg, result, view);
  if (options.vertexNumbers) DrawVertexNumbers(svg, result, view);
  DrawCaption(svg, view, caption);
  std::ostringstream out;
  document.save(out, "  ");
  return out.str();
}

}  // namespace outline2d::tool
