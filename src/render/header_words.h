// Column names as table headers: broken into words at every change between
// lower-case letters, upper-case letters, digits and other characters (an
// upper-case letter before lower-case ones begins their word), joined by
// blanks and upper-cased; a "_" between words and blanks are dropped.
// col0 -> "COL 0", created_at and createdAt -> "CREATED AT", htmlURL ->
// "HTML URL", HTMLParser -> "HTML PARSER".
#pragma once

#include <string>
#include <string_view>

namespace ostrel::render {

std::string HeaderText(std::string_view name);

}  // namespace ostrel::render
