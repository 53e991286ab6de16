// The path of an absolute URL ("scheme://authority/path?query#fragment"),
// percent-decoded; nothing when the text is not a well-formed URL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::local {

std::optional<std::string> UrlPath(std::string_view url);

}  // namespace ostrel::local
