// The output formats. Each writer turns a pipeline result into the bytes of one file.
#pragma once

#include <string>

#include "output_files.h"
#include "pipeline.h"

namespace outline2d::tool {

// The mesh as JSON: vertices (position, kind, attribute), indices, fillStart, fillCount, bounds
// and the edge model. One element per line, numbers in their shortest exact form.
std::string WriteMeshJson(const PipelineResult& result);

// Wavefront OBJ: the vertex positions and two groups of triangles, the edge quads and the fill.
std::string WriteMeshObj(const PipelineResult& result);

// glTF 2.0, as text with the buffer embedded (.gltf) or as a binary container (.glb).
std::string WriteMeshGltf(const PipelineResult& result, bool binary);
// The .glb's bytes, handed to `write` in pieces: the file of a large mesh, never whole in memory.
void WriteMeshGlb(const PipelineResult& result, const ByteSink& write);

// Number text shared by the writers: the shortest form that reads back as the same float.
std::string FloatText(float value);

}  // namespace outline2d::tool
