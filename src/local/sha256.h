// SHA-256 of a byte string as 64 lowercase hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

namespace ostrel::local {

std::string Sha256Hex(std::string_view bytes);

}  // namespace ostrel::local
