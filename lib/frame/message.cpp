#include "frame/bytes.h"
#include "frame/failure.h"

namespace outline2d {

void AppendTextTo(uint16_t* used, char* bytes, int32_t capacity, const char* text, int32_t count) {
  int32_t room = capacity - *used;
  int32_t n = count < room ? count : room;
  CopyBytes(bytes + *used, text, n);
  if (n > 0) *used = static_cast<uint16_t>(*used + n);
}

void AppendIntTo(uint16_t* used, char* bytes, int32_t capacity, int32_t value) {
  // Digits are produced from the unsigned magnitude, so the most negative value needs no
  // special case.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char digits[10];
  int32_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0 && *used < capacity) bytes[(*used)++] = '-';
  while (count > 0 && *used < capacity) bytes[(*used)++] = digits[--count];
}

}  // namespace outline2d
