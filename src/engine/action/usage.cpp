/*
 * Builds the help text of an action as plain strings, in a one-line form and a long form. Both
 * sort the descriptor the same way: a call sequence first, then a page collection, and whatever is
 * left is treated as a poll. A collection must therefore carry `Collect`, and a poll its own
 * `Leaf`, since each is dereferenced without a check.
 */
#include "engine/action/usage.h"

#include "base/duration.h"
#include "base/quote.h"
#include "base/str_cat.h"

namespace ostrel::engine {

namespace {

// Starts with a newline because the text before it already ends in one, which leaves a blank line
// between them.
std::string GrantSentence(const opDescriptor& leaf) { return "\nAuthorized by grant: " + leaf.Grant + ".\n"; }

}  // namespace

std::string actionUsage(const actionDescriptor& d) {
  // A description from the descriptor replaces the generated line here, while the long form prints
  // it first and still adds the generated text.
  if (!d.Describe.empty()) return d.Describe;
  if (d.isCall()) return Cat("complex action: a ", d.Calls.size(), "-call sequence");
  if (d.isCollect()) return "complex action collecting pages from " + d.Collect->Leaf->Method + " " + d.Collect->Leaf->Path;
  return "complex action polling " + d.Leaf->Method + " " + d.Leaf->Path;
}

std::string actionDescription(const actionDescriptor& d) {
  std::string out;
  if (!d.Describe.empty()) out += d.Describe + "\n\n";
  if (d.isCall()) {
    out += "Runs this sequence of granted calls, threading $step.field data between them:\n";
    for (size_t i = 0; i < d.Calls.size(); ++i) {
      const opDescriptor& leaf = DescriptorOf(*d.Calls[i].Leaf);
      out += Cat("  ", i + 1, ". ", leaf.Method, " ", leaf.Path);
      if (!d.Calls[i].As.empty()) out += " (as " + d.Calls[i].As + ")";
      out += "\n";
    }
  } else if (d.isCollect()) {
    const collectStep& c = *d.Collect;
    out += Cat("Collects every page from ", c.Leaf->Method, " ", c.Leaf->Path, ", incrementing ", Quote(c.PageParam),
               " and appending array responses until a page returns fewer than ", c.DefaultLimit, " item(s).\n");
    out += GrantSentence(*c.Leaf);
  } else {
    out += Cat("Polls ", d.Leaf->Method, " ", d.Leaf->Path, " every ", FormatDuration(d.Every), ", up to ",
               FormatDuration(d.Timeout), ", until:\n  ", d.Until, "\n");
    out += GrantSentence(*d.Leaf);
    // Gathered before anything is printed, so the heading appears only when at least one input has
    // a default.
    std::string defaults;
    for (const auto& in : d.Inputs) {
      if (!in.Default.empty()) defaults += "  --" + in.Name + " <- " + in.Default + "\n";
    }
    if (!defaults.empty()) {
      out += "\nPre-flight defaults (resolved against the polled leaf when the input is absent):\n" + defaults;
    }
  }
  if (!d.FailWhen.empty()) out += "\nExits non-zero when: " + d.FailWhen + "\n";
  out += "\nUse --dry-run to print the plan without firing it.";
  return out;
}

}  // namespace ostrel::engine
