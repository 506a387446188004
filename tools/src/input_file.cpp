/*
 * Reads the bytes first, then lets the detected kind choose the parser; both parsers get the
 * display name for their messages.
 */
#include "input_file.h"

#include "json_reader.h"
#include "source.h"

namespace outline2d::tool {

Input ReadInput(const std::string& path, const SvgOptions& svg, bool repair, size_t maxMiB) {
  const std::string name = DisplayName(path);
  const Source source = ReadSource(path, maxMiB);
  if (source.kind == SourceKind::kSvg) return ReadSvgInput(source.bytes, name, svg);
  return ReadJsonInput(source.bytes, name, repair);
}

}  // namespace outline2d::tool
