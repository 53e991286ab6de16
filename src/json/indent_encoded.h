// Laying out text that Encode wrote in EncodeIndent's form without decoding
// it: a stored document megabytes long is printed at the cost of one pass over
// its bytes instead of a parse into values and an encode of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::json {

// EncodeIndent(*Parse(compact), indent), when `compact` is exactly what
// Encode writes for the value Parse reads from it: no blanks, members in the
// order Parse keeps them (ascending keys, none repeated), strings and numbers
// in the encoder's own spelling. Anything else, valid JSON or not, gives
// nothing, and the caller decodes the text as usual; so whatever this returns
// is byte for byte what that decoding would print.
std::optional<std::string> IndentEncoded(std::string_view compact, std::string_view indent);

}  // namespace ostrel::json
