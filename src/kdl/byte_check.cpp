/*
 * Makes two passes over the raw bytes: UTF-8 validity for both dialects, then for KDL 2 a search
 * for forbidden code points, which can decode freely because the first pass succeeded.
 */
#include "kdl/byte_check.h"

#include <cstdio>

namespace ostrel::kdl {

std::string CheckBytes(std::string_view bytes, Dialect d, size_t* offset) {
  size_t bad = FindInvalidUtf8(bytes);
  if (bad != std::string_view::npos) {
    *offset = bad;
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(bytes[bad])));
    return std::string("invalid UTF-8 (byte ") + buf + ")";
  }
  if (d != Dialect::V2) return {};
  // One BOM at offset 0 is let through; U+FEFF is itself disallowed, so a second one is reported
  // at offset 3.
  size_t start = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (size_t i = start; i < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x20 && b < 0x7F) {
      ++i;
      continue;
    }
    size_t len = 0;
    char32_t c = DecodeAt(bytes, i, &len);
    if (IsDisallowedLiteral(c)) {
      *offset = i;
      return "character " + DescribeChar(c) + " is not allowed in a KDL document (write it as a \\u{...} escape in a quoted string)";
    }
    i += len;
  }
  return {};
}

}  // namespace ostrel::kdl
