#include "cli/complete.h"

#include <set>
#include <span>

#include "base/strings.h"
#include "cli/token.h"

namespace ostrel::cli {

namespace {

// Long enough for any usage line a help page shows; a description from an
// API document may be a whole paragraph on one line.
constexpr size_t kMaxDescription = 160;

// A candidate is one line of the answer and one word on the shell's line:
// no blanks and no control characters.
bool IsPlainWord(std::string_view word) {
  if (word.empty()) return false;
  for (unsigned char c : word) {
    if (c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

// Descriptions come from policy files and API documents: the first line,
// control characters (a tab would split the answer's line) as blanks, cut
// on a character boundary.
std::string OneLine(std::string_view text) {
  text = text.substr(0, text.find('\n'));
  std::string out;
  for (unsigned char c : text) out += c < ' ' || c == 0x7f ? ' ' : static_cast<char>(c);
  if (out.size() > kMaxDescription) {
    size_t cut = kMaxDescription;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out += "...";
  }
  return std::string(TrimSpace(out));
}

// The name of the positional argument at `index` in a synopsis such as
// "<owner> <repo> <index>"; empty past its end.
std::string PositionalName(std::string_view synopsis, size_t index) {
  size_t at = 0;
  while (true) {
    at = synopsis.find_first_not_of(' ', at);
    if (at == std::string_view::npos) return "";
    size_t end = std::min(synopsis.find(' ', at), synopsis.size());
    if (index-- == 0) return std::string(synopsis.substr(at, end - at));
    at = end;
  }
}

// A word the user starts as a flag; unlike on a run, a lone "-" counts.
bool StartsFlag(std::string_view word) { return word == "-" || LooksLikeFlag(word); }

// What the words after a leaf's name leave behind for the word under the
// cursor, read as Dispatch reads them.
struct LeafLine {
  bool runs = true;  // false after an unknown flag or a help request
  bool flags_done = false;
  size_t positional = 0;
  const FlagSpec* pending = nullptr;  // a flag still waiting for its value
  std::set<std::string_view> given;
};

LeafLine ReadLeafLine(const Command& leaf, std::span<const std::string> words) {
  LeafLine line;
  for (const std::string& token : words) {
    if (line.pending) {
      line.pending = nullptr;
    } else if (line.flags_done || !LooksLikeFlag(token)) {
      ++line.positional;
    } else if (token == "--") {
      line.flags_done = true;
    } else {
      const FlagSpec* flag = token.starts_with("--") ? leaf.FindFlag(FlagTokenName(token)) : nullptr;
      if (flag == nullptr) return LeafLine{.runs = false};
      line.given.insert(flag->name);
      if (TakesValue(flag->kind) && token.find('=') == std::string::npos) line.pending = flag;
    }
  }
  return line;
}

class Completer {
 public:
  Completer(Command& root, std::string_view current) : root_(root), current_(current) {}

  Completion Run(std::span<const std::string> words) {
    size_t used = 0;
    const Command* command = Walk(words, used);
    if (command == nullptr) return {};
    if (!command->Runnable()) {
      if (StartsFlag(current_)) {
        AddHelpFlags(*command);
      } else {
        AddCommands(*command);
      }
      return std::move(out_);
    }
    if (used == words.size() && !StartsFlag(current_)) AddCommands(*command);
    CompleteLeaf(*command, words.subspan(used));
    return std::move(out_);
  }

 private:
  // Follows sub-command names from the root as Dispatch does; stops at the
  // first word a runnable command reads itself. Null when the line would not
  // run a command: an unknown word, a misplaced flag, help or version, or a
  // deferred command that cannot be built.
  const Command* Walk(std::span<const std::string> words, size_t& used) const {
    Command* command = &root_;
    if (!command->Build()) return nullptr;
    for (; used < words.size(); ++used) {
      const std::string& token = words[used];
      if (IsHelpToken(token)) return nullptr;
      if (token == "--version" && command == &root_ && !root_.Version().empty()) return nullptr;
      Command* child = LooksLikeFlag(token) || token == "--" ? nullptr : command->FindCommand(token);
      if (child == nullptr) return command->Runnable() ? command : nullptr;
      if (!child->Build()) return nullptr;
      command = child;
    }
    return command;
  }

  void CompleteLeaf(const Command& leaf, std::span<const std::string> words) {
    LeafLine line = ReadLeafLine(leaf, words);
    if (!line.runs) return;
    if (line.pending) return AddChoices(*line.pending, "");
    if (!line.flags_done && StartsFlag(current_)) return AddFlags(leaf, line.given);
    if (out_.candidates.empty()) out_.hint = PositionalName(leaf.ArgsUsage(), line.positional);
  }

  void AddCommands(const Command& command) {
    for (const auto& child : command.Commands()) {
      if (!child->Hidden()) Add(child->Name(), child->Usage());
    }
  }

  void AddHelpFlags(const Command& command) {
    Add("--help", "show help");
    if (&command == &root_ && !root_.Version().empty()) Add("--version", "print the version");
  }

  // Flags not given yet (a list flag may come again), or the values of the
  // flag in "--name=value".
  void AddFlags(const Command& leaf, const std::set<std::string_view>& given) {
    if (current_.starts_with("--") && current_.find('=') != std::string_view::npos) {
      const FlagSpec* flag = leaf.FindFlag(FlagTokenName(current_));
      if (flag && TakesValue(flag->kind)) AddChoices(*flag, "--" + flag->name + "=");
      return;
    }
    for (const FlagSpec& flag : leaf.Flags()) {
      if (!given.contains(flag.name) || IsList(flag.kind)) Add("--" + flag.name, flag.usage);
    }
    AddHelpFlags(leaf);
  }

  void AddChoices(const FlagSpec& flag, const std::string& prefix) {
    for (const std::string& choice : flag.choices) Add(prefix + choice, "");
  }

  void Add(std::string word, std::string_view description) {
    if (!word.starts_with(current_) || !IsPlainWord(word)) return;
    out_.candidates.push_back({std::move(word), OneLine(description)});
  }

  Command& root_;
  std::string_view current_;
  Completion out_;
};

}  // namespace

Completion Complete(Command& root, const std::vector<std::string>& words) {
  if (words.empty()) return Complete(root, {""});
  std::span<const std::string> line(words.data(), words.size() - 1);
  return Completer(root, words.back()).Run(line);
}

std::string FormatCompletion(const Completion& completion) {
  std::string out;
  for (const Candidate& c : completion.candidates) {
    out += c.word;
    if (!c.description.empty()) out += "\t" + c.description;
    out += '\n';
  }
  if (completion.candidates.empty() && !completion.hint.empty()) out += "\t" + OneLine(completion.hint) + "\n";
  return out;
}

}  // namespace ostrel::cli
