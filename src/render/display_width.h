// How many terminal columns text takes: East Asian wide and fullwidth
// characters take two, combining marks and other zero-width characters none.
// A small table of the common ranges, not a full Unicode database.
#pragma once

#include <cstddef>
#include <string_view>

namespace ostrel::render {

// 0, 1 or 2 for one code point. Control characters count 0.
int CodePointWidth(char32_t cp);

// Sum over the code points of `text`; an invalid byte counts one column,
// as terminals show it as one replacement character.
size_t DisplayWidth(std::string_view text);

}  // namespace ostrel::render
