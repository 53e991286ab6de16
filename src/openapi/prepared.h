// What loading a JSON description whole found, kept so that later loads of
// the same text read only the operations they use: the prepared index. It
// holds the description's version, as loading decided it, and an outline of
// its text (openapi/dom_outline.h) in which the document's top levels (the
// paths and their items, the components and their kinds) are listed and
// every operation's operationId is at hand, so that the index of operations
// is built without parsing the operations. An index is made only for a text
// that loads without fault: a description that does not still fails, with
// its own message, when it is loaded whole.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "openapi/dom_outline.h"
#include "openapi/spec.h"

namespace ostrel::openapi {

// A description's text with the index prepared from it. The text is read a
// piece at a time (dom::OutlinedText): in place when it is in memory, from
// its file when it is not.
struct PreparedDescription {
  std::shared_ptr<const dom::OutlinedText> text;
  std::string_view index;
  // Keeps the index alive for as long as the loaded `spec` lives; null when it is
  // static (embedded in the program).
  std::shared_ptr<const void> owner;
};

// A text in memory with its index; both views must outlive the loaded `spec`, kept
// by `owner` unless they are static.
PreparedDescription PreparedInMemory(std::string_view text, std::string_view index,
                                     std::shared_ptr<const void> owner = nullptr);

// The prepared index of `text`, or nothing when it does not load as a JSON
// description.
std::optional<std::string> PrepareIndex(std::string_view text);

// The `spec` parseSwagger gives for the text, read through its index: only
// the top levels of the text are looked at now, and each operation or
// component when first used. An index that was not made for a text of this
// length, or is not an index, is not used: the text is then read and loaded
// whole.
Result<spec> ParsePrepared(PreparedDescription description);

// Whether every operation, read through the index, reads as it does from the
// whole text: the same paths, methods and operationIds in the same order,
// and for each its parameters, request body and schemas. Fails naming the
// first operation that differs.
Status CheckPrepared(std::string_view text, std::string_view index);

}  // namespace ostrel::openapi
