// Message building without a formatting library: pieces of text and numbers
// appended in order.
#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace ostrel {

namespace cat_detail {
inline void Append(std::string& out, std::string_view text) { out += text; }
inline void Append(std::string& out, const char* text) { out += text; }
inline void Append(std::string& out, const std::string& text) { out += text; }
template <std::integral N>
void Append(std::string& out, N number) {
  out += std::to_string(number);
}
}  // namespace cat_detail

template <class... Parts>
std::string Cat(const Parts&... parts) {
  std::string out;
  (cat_detail::Append(out, parts), ...);
  return out;
}

}  // namespace ostrel
