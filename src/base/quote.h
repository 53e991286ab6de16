// Quoting of text for messages: a double-quoted string with backslash escapes,
// the form every "%q" in the program's messages uses.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// "a\tb" -> "\"a\\tb\"". Printable UTF-8 stays as is; control characters and
// invalid bytes are escaped (\n, \t, \x00, \u00ad ...).
std::string Quote(std::string_view text);

}  // namespace ostrel
