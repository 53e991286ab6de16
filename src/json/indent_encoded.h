// Laying out text that Encode wrote in EncodeIndent's form without decoding
// it: a stored document megabytes long is printed at the cost of one pass over
// its bytes instead of a parse into values and an encode of them. The text may
// come in pieces and the layout leave in pieces, so that neither is ever held
// whole.
#pragma once

#include <functional>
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

// The next piece of a text: an empty piece at its end, nothing when the rest
// cannot be had (the layout then fails).
using TextPieces = std::function<std::optional<std::string_view>()>;
// Takes the layout in order, a piece of some tens of KiB at a time.
using LayoutPieces = std::function<void(std::string_view)>;

// IndentEncoded of the text `next` gives, piece after piece (a piece may end
// anywhere, inside a string or a number too), with the layout passed to `out`
// as it is written; an empty `out` only checks the text, writing nothing.
// False where IndentEncoded gives nothing; `out` has then been given part of a
// layout, so a caller that prints first checks the text this way.
bool IndentEncodedPieces(const TextPieces& next, std::string_view indent, const LayoutPieces& out);

}  // namespace ostrel::json
