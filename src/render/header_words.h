// Column names as table headers: broken into words at every change between
// lower-case letters, upper-case letters, digits and other characters, joined
// by blanks and upper-cased. col0 -> "COL 0", created_at and createdAt ->
// "CREATED AT", htmlURL -> "HTML URL".
#pragma once

#include <string>
#include <string_view>

namespace ostrel::render {

std::string HeaderText(std::string_view name);

}  // namespace ostrel::render
