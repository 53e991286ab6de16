// Typed flags of a command: what a flag is and how one occurrence of its
// value text becomes a typed value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace ostrel::cli {

enum class FlagKind { kString, kInt, kFloat, kBool, kStringList, kIntList, kFloatList };

struct FlagSpec {
  std::string name;  // spelled "--" + name on the command line
  FlagKind kind = FlagKind::kString;
  std::string usage;  // one line of help; may be empty
  // The values shell completion offers; the command still checks the value
  // it gets, so an empty list means any value.
  std::vector<std::string> choices = {};
};

// A set flag's value. Lists hold every value of every occurrence in order.
using FlagValue = std::variant<std::string, int64_t, double, bool, std::vector<std::string>, std::vector<int64_t>,
                               std::vector<double>>;

bool IsList(FlagKind kind);
// Whether the flag takes a value ("--name value"); a boolean does not.
bool TakesValue(FlagKind kind);
// "string", "int", "float", "strings", ... ; "" for a boolean.
std::string_view ValuePlaceholder(FlagKind kind);

// A flag name is non-empty, does not start with "-" and holds no "=",
// blank or control character.
bool IsValidFlagName(std::string_view name);

// "1", "t", "T", "true", "TRUE", "True"; "0", "f", "F", "false", "FALSE",
// "False".
Result<bool> ParseBool(std::string_view text);
// Decimal, optional sign, 64 bits; white space around it is ignored.
Result<int64_t> ParseInt(std::string_view text);
// A finite decimal or exponent number, optional sign; white space around it
// is ignored.
Result<double> ParseFloat(std::string_view text);

// Applies one occurrence: a scalar replaces `value`, a list appends each of
// the comma-separated pieces of `text`. `value` must hold the kind's type
// (see ZeroValue) before the first occurrence.
Status ApplyOccurrence(FlagKind kind, std::string_view text, FlagValue& value);
// The value of a flag that was given no occurrence yet.
FlagValue ZeroValue(FlagKind kind);

}  // namespace ostrel::cli
