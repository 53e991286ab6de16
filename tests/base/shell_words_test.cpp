// Command lines split into words, under the default rules and under rules
// that widen the blanks and the escapes inside double quotes.
#include "base/shell_words.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using Words = std::vector<std::string>;
using Split = std::expected<Words, ShellWordsFault>;

struct Case {
  const char* name;
  std::string line;
  Split want;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

const ShellWordRules kPosixShell{.blanks = " \t\n\r", .double_quote_escapes = "\"\\$`\n"};

TEST(ShellWords, DefaultRules) {
  const Case cases[] = {
      {"plain words", "repo get o r", Words{"repo", "get", "o", "r"}},
      {"runs of blanks", "  a\t\t b  ", Words{"a", "b"}},
      {"single quotes keep everything", R"('a "b" \c')", Words{R"(a "b" \c)"}},
      {"escapes in double quotes", R"("a \"b\" \\c")", Words{R"(a "b" \c)"}},
      {"other backslashes in double quotes stay", R"("\$x \n")", Words{R"(\$x \n)"}},
      {"backslash outside quotes", R"(one\ word \'x)", Words{"one word", "'x"}},
      {"pieces join into one word", R"(mix'ed 'q"uo"tes)", Words{"mixed quotes"}},
      {"a quoted empty word", R"('' "")", Words{"", ""}},
      {"a line end is no blank", "a\nb", Words{"a\nb"}},
      {"unclosed single quote", "a 'b", std::unexpected(ShellWordsFault::kUnclosedSingleQuote)},
      {"unclosed double quote", R"(a "b\")", std::unexpected(ShellWordsFault::kUnclosedDoubleQuote)},
      {"trailing backslash", R"(a b\)", std::unexpected(ShellWordsFault::kTrailingBackslash)},
      {"the first fault wins", R"('a "b)", std::unexpected(ShellWordsFault::kUnclosedSingleQuote)},
      {"empty", "", std::unexpected(ShellWordsFault::kEmpty)},
      {"only blanks", " \t ", std::unexpected(ShellWordsFault::kEmpty)},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitShellWords(c.line), c.want) << c;
}

TEST(ShellWords, WiderRules) {
  const Case cases[] = {
      {"line ends are blanks", "a\nb\r\nc", Words{"a", "b", "c"}},
      {"more escapes in double quotes", R"("\$x \`y\` \n")", Words{R"($x `y` \n)"}},
      {"an escaped line end", "\"a\\\nb\"", Words{"a\nb"}},
      {"only line ends", "\n\r\n", std::unexpected(ShellWordsFault::kEmpty)},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitShellWords(c.line, kPosixShell), c.want) << c;
}

}  // namespace
}  // namespace ostrel
