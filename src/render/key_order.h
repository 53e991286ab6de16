// The order of object keys in YAML output: byte order, except that runs of
// digits compare by numeric value, so "item2" precedes "item10".
#pragma once

#include <string_view>

namespace ostrel::render {

// A strict weak order (in fact total): keys whose digit runs are equal in value
// but differ in spelling ("a01", "a1") fall back to byte order.
bool NaturalKeyLess(std::string_view a, std::string_view b);

}  // namespace ostrel::render
