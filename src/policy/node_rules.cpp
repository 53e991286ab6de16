/*
 * Turns KDL values into text and holds the small checks that the node parsers share. SingleArg
 * returns its value through ValueText, so a number reads the same there as in ArgText.
 */
#include "policy/node_rules.h"

#include <array>

#include "base/str_cat.h"

namespace ostrel::policy {

std::string ValueText(const kdl::Value& value) {
  if (value.is_string()) return value.as_string();
  return Cat("<kdl.", kdl::KindName(value.kind()), " ", kdl::DefaultText(value), ">");
}

Result<std::string> SingleArg(const kdl::Node& node) {
  if (node.args.size() != 1) return Fail(Cat(node.name, " expects exactly one value, got ", node.args.size()));
  return ValueText(node.args[0]);
}

bool IsReservedActionKeyword(std::string_view name) {
  // The size is written out, so adding a word means raising the 8 too.
  static constexpr std::array<std::string_view, 8> kReserved = {"read",  "emit",   "cursor", "each",
                                                                "yield", "follow", "stream", "tail"};
  for (auto word : kReserved)
    if (word == name) return true;
  return false;
}

}  // namespace ostrel::policy
