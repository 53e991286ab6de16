// Standard Base64 with padding (RFC 4648, section 4).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::local {

std::string Base64Encode(std::string_view bytes);
// Nothing for text that is not canonical padded Base64.
std::optional<std::string> Base64Decode(std::string_view text);
// Decodes `text`, a part of a Base64 text of a multiple of four characters,
// into `out`, which has room for text.size() / 4 * 3 bytes; only the part that
// ends the text (`last`) may end in padding. The number of bytes written, or
// nothing when the part is not canonical Base64: a text read in parts is
// decoded without being held whole.
std::optional<size_t> Base64DecodeInto(std::string_view text, char* out, bool last);

}  // namespace ostrel::local
