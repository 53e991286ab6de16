// The words of a command line as a shell splits them, without expansion: the
// one splitter for command lines this program reads from files (the test cases
// of a policy, an AWS `credential_process`). Each reader words its own errors
// from the fault, and says in `ShellWordRules` where its language differs.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Why a command line could not be split.
enum class ShellWordsFault {
  kUnclosedSingleQuote,
  kUnclosedDoubleQuote,
  kTrailingBackslash,  // the line ends in a backslash outside quotes
  kEmpty,              // the line holds no word (a quoted empty word is one)
};

// Where the command-line languages of the program differ.
struct ShellWordRules {
  // The characters that separate words.
  std::string_view blanks = " \t";
  // The characters a backslash escapes inside double quotes; before any other
  // character the backslash is kept.
  std::string_view double_quote_escapes = "\"\\";
};

// Splits `line` into words: blanks separate them, single quotes keep
// everything up to the next single quote, double quotes keep everything up to
// the next unescaped double quote, a backslash outside quotes keeps the next
// character whatever it is. Quoted and unquoted pieces next to each other make
// one word. The first fault found, left to right, otherwise.
std::expected<std::vector<std::string>, ShellWordsFault> SplitShellWords(std::string_view line,
                                                                         const ShellWordRules& rules = {});

}  // namespace ostrel
