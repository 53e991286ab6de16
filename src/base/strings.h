// Small text helpers shared by messages and command names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The parts joined with `sep`; empty for no parts.
std::string Join(const std::vector<std::string>& parts, std::string_view sep);

// A list as messages print it: "[a b c]", "[]" for none.
std::string BracketList(const std::vector<std::string>& items);

// ASCII letters lower-cased, every other byte kept, whatever the locale:
// method names, URL schemes and hosts, header names and path words.
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string AsciiLower(std::string_view text);

// Without leading and trailing ASCII white space (space, tab, CR, LF, VT, FF).
std::string_view TrimSpace(std::string_view text);

}  // namespace ostrel
