// Rules every policy node shares: how a KDL value reads as text, the
// exactly-one-value rule, and the words held back for later grammar versions.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "kdl/document.h"
#include "kdl/value.h"

namespace ostrel::policy {

// A string value gives its text; any other value gives "<kdl.KIND VALUE>", so
// a number or boolean is accepted wherever a word is, yet never mistaken for one.
std::string ValueText(const kdl::Value& value);

// Value text of argument `i`; the caller has checked the count.
inline std::string ArgText(const kdl::Node& node, size_t i) { return ValueText(node.args[i]); }

// The node's one argument as text: "NAME expects exactly one value, got N".
Result<std::string> SingleArg(const kdl::Node& node);

// read, emit, cursor, each, yield, follow, stream, tail.
bool IsReservedActionKeyword(std::string_view name);

// "prefix" + cause text + "suffix", keeping the cause in the chain; FailPrefix
// is the form without a suffix.
inline std::unexpected<Error> Wrapped(std::string prefix, const Error& cause, std::string_view suffix) {
  std::string text = std::move(prefix);
  text += cause.Text();
  text += suffix;
  return std::unexpected(Error::Wrap(std::move(text), cause));
}

}  // namespace ostrel::policy
