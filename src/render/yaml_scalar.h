// How one piece of text is written as a YAML scalar. Plain text must read back
// as the same text with every common reader (YAML 1.2 core and 1.1 schemas
// alike), so anything that could be taken for null, a boolean, a number or a
// timestamp, or that holds indicator characters in risky places, is quoted.
#pragma once

#include <string>
#include <string_view>

namespace ostrel::render {

// True when `text` plain would resolve to another type in some schema:
// "", "~", null, true/false, yes/no, on/off, y/n in any case, numbers in
// decimal, octal, hex, binary or base-60 forms, .inf/.nan, dates, "=", "<<".
bool ReadsAsOtherType(std::string_view text);

// True when `text` may be written as a plain scalar (keys and values alike).
bool CanBePlain(std::string_view text);

// True when multi-line `text` reads back unchanged from a literal block at any
// indentation: every character printable, no carriage returns or other line
// separators, no blanks before a line break or at the end, and a first
// non-empty line that does not start with a blank.
bool CanBeLiteral(std::string_view text);

// Appends `text` in double quotes with YAML escapes for quotes, backslashes,
// control and other non-printable characters; invalid UTF-8 becomes U+FFFD.
void AppendDoubleQuoted(std::string& out, std::string_view text);

}  // namespace ostrel::render
