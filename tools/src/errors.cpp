/*
 * Makes arbitrary bytes printable by walking them from the front: printable ASCII and whole
 * well-formed UTF-8 sequences are copied, and whatever else comes is escaped one byte at a time.
 */
#include "errors.h"

namespace outline2d::tool {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
size_t Utf8Length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  // The length is tested first so that a sequence cut off by the end of the text is not read past
  // it.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string OneLine(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string line;
  line.reserve(text.size());
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
    size_t length = 1;
    if (c >= 0x20 && c < 0x7F) {
      line += static_cast<char>(c);
    } else if (c >= 0x80 && (length = Utf8Length(text)) > 0) {
      line.append(text.substr(0, length));
    } else {
      // Utf8Length may have left 0 here, which would stall the loop. Stepping one byte lets
      // decoding resume right after the bad one; a newline comes out as \x0a.
      length = 1;
      line += "\\x";
      line += kHex[c >> 4];
      line += kHex[c & 0xF];
    }
    text.remove_prefix(length);
  }
  return line;
}

}  // namespace outline2d::tool
