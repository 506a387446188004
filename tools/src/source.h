// Reading an input file (or standard input) whole, and telling which reader takes it.
#pragma once

#include <string>

namespace outline2d::tool {

// The name used in messages for `path` ("standard input" for "-").
std::string DisplayName(const std::string& path);

enum class SourceKind { kSvg, kJson };

struct Source {
  // SVG as read (the XML reader finds its encoding); JSON as UTF-8 without a byte-order mark.
  std::string bytes;
  SourceKind kind = SourceKind::kJson;
};

// How large an input may be by default, in MiB, read or decompressed (--max-input sets it).
constexpr size_t kDefaultMaxInputMiB = 1024;

// The bytes of `path`, or of standard input for "-". The kind comes from the extension (.svg,
// .svgz; .json, .geojson), else from the content: SVG when it starts with '<'. Compressed
// input (.svgz, or gzip content) is expanded first; UTF-16 JSON with a byte-order
// mark is converted. Refuses a missing, unreadable or empty source, and one of more than
// `maxMiB` MiB as read or decompressed, as soon as it gets past them (a device such as
// /dev/zero never ends).
Source ReadSource(const std::string& path, size_t maxMiB = kDefaultMaxInputMiB);

}  // namespace outline2d::tool
