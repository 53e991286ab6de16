// Shell completion computed from the command tree itself: the tree is built
// from the mounted policies when the program runs, so any list kept
// elsewhere would go stale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"

namespace ostrel::cli {

// The hidden command the completion scripts run: the words after it are the
// command line so far, the last one being the word under the cursor.
inline constexpr std::string_view kCompleteCommand = "__complete";

struct Candidate {
  std::string word;
  std::string description;  // one line; may be empty
};

struct Completion {
  std::vector<Candidate> candidates;
  // Set when a positional argument is due: its name ("<owner>"), for shells
  // that can show a note without inserting anything.
  std::string hint;
};

// The candidates for the last of `words` (the words after the program name;
// empty means an empty line), reading the line as Dispatch would: sub-command
// names, a leaf's flags, the values of a flag with choices ("--output j" and
// "--output=j" alike). Positional arguments, unknown words and lines that
// cannot run complete to nothing. Hidden commands run but are not offered.
// Deferred commands the line enters are built.
Completion Complete(Command& root, const std::vector<std::string>& words);

// One candidate a line, "word" or "word<TAB>description"; when there is none,
// the hint as "<TAB>hint". Empty for nothing at all.
std::string FormatCompletion(const Completion& completion);

}  // namespace ostrel::cli
