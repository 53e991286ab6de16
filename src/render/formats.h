// The five output formats over an already decoded (and projected) value.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/indent_encoded.h"
#include "json/value.h"

namespace ostrel::render {

// The output names --output accepts; the empty name means "yaml".
inline constexpr std::array<std::string_view, 5> kValidOutputs = {"yaml", "yaml-stream", "json", "text", "table"};

bool IsValidOutput(std::string_view output);

// Renders `value` in the named format ("" is yaml). Errors carry no layer
// prefix; an unknown name is refused by the caller before decoding.
Result<std::string> RenderValue(const json::Value& value, std::string_view output);

// Pretty JSON: two-space indentation, keys in byte order, one final newline.
Result<std::string> RenderJson(const json::Value& value);

// RenderJson of what `compact` decodes to, laid out from the text itself when
// it is exactly what json::Encode wrote (json/indent_encoded.h); nothing
// otherwise, and the caller decodes it.
std::optional<std::string> RenderEncodedJson(std::string_view compact);
// RenderEncodedJson of a text given in pieces, laid out in pieces
// (json::IndentEncodedPieces: an empty `out` only checks the text; on false,
// `out` has been given part of a layout).
bool RenderEncodedJsonPieces(const json::TextPieces& compact, const json::LayoutPieces& out);

// The table format: a list of objects or of equal-length lists, drawn with
// box-drawing lines. An empty list gives nothing.
Result<std::string> RenderTable(const json::Value& value);

}  // namespace ostrel::render
