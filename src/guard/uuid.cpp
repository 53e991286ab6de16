#include "guard/uuid.h"

#include "base/random.h"

namespace ostrel::guard {

std::string FormatUUIDv7(std::array<uint8_t, 16> b, int64_t unix_ms) {
  uint64_t ms = static_cast<uint64_t>(unix_ms);
  for (int i = 0; i < 6; ++i) b[i] = static_cast<uint8_t>(ms >> (8 * (5 - i)));
  b[6] = static_cast<uint8_t>(0x70 | (b[6] & 0x0f));
  b[8] = static_cast<uint8_t>(0x80 | (b[8] & 0x3f));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[b[i] >> 4];
    text += kHex[b[i] & 0xf];
  }
  return text;
}

Result<std::string> NewUUIDv7(std::chrono::system_clock::time_point time) {
  std::array<uint8_t, 16> bytes;
  if (auto filled = RandomBytes(bytes.data(), bytes.size()); !filled) return FailPrefix("audit: ", filled.error());
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  return FormatUUIDv7(bytes, ms);
}

}  // namespace ostrel::guard
