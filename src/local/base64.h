// Standard Base64 with padding (RFC 4648, section 4).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::local {

std::string Base64Encode(std::string_view bytes);
// Nothing for text that is not canonical padded Base64.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace ostrel::local
