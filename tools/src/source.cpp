#include "source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "errors.h"

namespace outline2d::tool {

std::string DisplayName(const std::string& path) {
  return path == "-" ? std::string("standard input") : path;
}

namespace {

// The lambda takes unsigned char because std::tolower is undefined for the negative values a plain
// char can hold.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Room kept past the end the reading expects: the read that finds the end needs some, and the
// JSON parser, which reads ahead of the text in 64-byte blocks, takes it in place when it has
// that much.
constexpr size_t kSpareBytes = 4096;

std::string TooLarge(size_t maxMiB, const char* how) {
  return std::string("larger than ") + std::to_string(maxMiB) + " MiB " + how +
         " (--max-input raises the limit)";
}

// Everything a file descriptor gives, refusing on a read error and past `maxBytes`.
// `expected` (a file's size) sizes the buffer once, and the bytes are read straight into it.
std::string ReadAll(int fd, const std::string& name, size_t expected, size_t maxMiB) {
  const size_t maxBytes = maxMiB << 20;
  if (expected > maxBytes) Refuse(name, TooLarge(maxMiB, "to read"));
  std::string bytes(expected + kSpareBytes, '\0');
  size_t got = 0;
  for (;;) {
    if (got > maxBytes) Refuse(name, TooLarge(maxMiB, "to read"));
    if (got == bytes.size()) bytes.resize(std::min(2 * bytes.size(), maxBytes + kSpareBytes));
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      Refuse(name, std::string("cannot read: ") + std::strerror(errno));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// The gzip magic number: no text starts with these bytes.
bool LooksCompressed(const std::string& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

// Expands gzip data (or zlib data, which a .svgz sometimes holds).
std::string Inflate(const std::string& bytes, const std::string& name, size_t maxMiB) {
  z_stream stream{};
  if (inflateInit2(&stream, 32 + MAX_WBITS) != Z_OK) Refuse(name, "cannot start decompressing");
  struct End {
    z_stream& stream;
    ~End() { inflateEnd(&stream); }
  } end{stream};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[1 << 16];
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    const int status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (out.size() > maxMiB << 20) Refuse(name, TooLarge(maxMiB, "decompressed"));
    if (status == Z_STREAM_END) return out;
    if (status != Z_OK) {
      Refuse(name, std::string("not valid compressed data: ") +
                       (stream.msg != nullptr ? stream.msg : "truncated"));
    }
  }
}

// U+00E9 shows the two-byte case: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29 give
// 0xA9.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 after its byte-order mark, as UTF-8.
std::string Utf16ToUtf8(const std::string& bytes, bool bigEndian, const std::string& name) {
  std::string out;
  // Reads the 16-bit unit at byte i; needs i + 1 inside the text, which the even-length test below
  // ensures.
  const auto unit = [&](size_t i) {
    const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    return static_cast<uint32_t>(hi << 8 | lo);
  };
  if (bytes.size() % 2 != 0) Refuse(name, "not valid UTF-16: an odd number of bytes");
  for (size_t i = 2; i < bytes.size(); i += 2) {
    uint32_t c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
      const uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
        // step skips the second half.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(out, c);
  }
  return out;
}

// JSON text as UTF-8 without a byte-order mark.
std::string JsonText(std::string bytes, const std::string& name) {
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
    bytes.erase(0, 3);
    return bytes;
  }
  if (bytes.rfind("\xFF\xFE", 0) == 0) return Utf16ToUtf8(bytes, false, name);
  if (bytes.rfind("\xFE\xFF", 0) == 0) return Utf16ToUtf8(bytes, true, name);
  return bytes;
}

// Whether the text, in whatever encoding, starts with '<' after white space and a mark.
bool LooksLikeXml(const std::string& bytes) {
  std::string probe;
  for (char c : bytes.substr(0, 256)) {
    if (c != '\0') probe += c;  // UTF-16 and UTF-32 put zero bytes between the ASCII ones
  }
  const size_t first = probe.find_first_not_of(" \t\r\n\xEF\xBB\xBF\xFF\xFE");
  return first != std::string::npos && probe[first] == '<';
}

bool IsBlank(const std::string& bytes) {
  // The explicit length keeps the zero byte in the set; without it the string would end there and
  // blank UTF-16 would not count as blank.
  return bytes.find_first_not_of(std::string(" \t\r\n\0\xEF\xBB\xBF\xFF\xFE", 10)) ==
         std::string::npos;
}

}  // namespace

Source ReadSource(const std::string& path, size_t maxMiB) {
  const std::string name = DisplayName(path);
  std::string bytes;
  if (path == "-") {
    bytes = ReadAll(STDIN_FILENO, name, 0, maxMiB);
  } else {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) Refuse(name, "is a directory, not a file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Refuse(name, std::string("cannot open: ") + std::strerror(errno));
    struct Close {
      int fd;
      ~Close() { ::close(fd); }
    } close{fd};
    struct stat status {};
    const bool sized = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    bytes = ReadAll(fd, name, sized ? static_cast<size_t>(status.st_size) : 0, maxMiB);
  }
  const std::string extension =
      path == "-" ? std::string() : Lower(std::filesystem::path(path).extension().string());
  if (extension == ".svgz" || LooksCompressed(bytes)) bytes = Inflate(bytes, name, maxMiB);
  if (IsBlank(bytes)) Refuse(name, "the input is empty");
  Source source;
  if (extension == ".svg" || extension == ".svgz") {
    source.kind = SourceKind::kSvg;
  } else if (extension == ".json" || extension == ".geojson") {
    source.kind = SourceKind::kJson;
  } else {
    source.kind = LooksLikeXml(bytes) ? SourceKind::kSvg : SourceKind::kJson;
  }
  source.bytes =
      source.kind == SourceKind::kSvg ? std::move(bytes) : JsonText(std::move(bytes), name);
  return source;
}

}  // namespace outline2d::tool
