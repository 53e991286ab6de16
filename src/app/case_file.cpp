#include "app/case_file.h"

#include <cctype>

#include "base/quote.h"
#include "base/regular_file.h"
#include "base/shell_words.h"
#include "engine/descriptor.h"
#include "kdl/parser.h"
#include "policy/node_rules.h"

namespace ostrel::app {

namespace {

constexpr char kKinds[] = "sends | denied | restricted | gated | usage | plan";

Error At(const std::string& path, const kdl::Node& node, const std::string& text) {
  return Error::New(path + ":" + std::to_string(node.line) + ":" + std::to_string(node.column) + ": " + text);
}

bool IsRefusal(const std::string& kind) {
  return kind == "denied" || kind == "restricted" || kind == "gated" || kind == "usage";
}

// Why a case's command line has no words to run.
std::string CommandLineFault(const std::string& kind, ShellWordsFault fault) {
  switch (fault) {
    case ShellWordsFault::kUnclosedSingleQuote: return "the command line has an unclosed single quote";
    case ShellWordsFault::kUnclosedDoubleQuote: return "the command line has an unclosed double quote";
    case ShellWordsFault::kTrailingBackslash: return "the command line ends in a backslash";
    case ShellWordsFault::kEmpty: break;
  }
  return kind + ": the command line is empty";
}

// METHOD PATH pairs from argument `first` on.
Result<std::vector<CaseRequest>> Requests(const std::string& path, const kdl::Node& node, size_t first) {
  std::vector<CaseRequest> out;
  if ((node.args.size() - first) % 2 != 0)
    return std::unexpected(At(path, node, node.name + ": each request is a method and a path; one is missing"));
  for (size_t i = first; i < node.args.size(); i += 2) {
    std::string method = policy::ArgText(node, i), target = policy::ArgText(node, i + 1);
    for (auto& c : method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (target.empty() || target[0] != '/')
      return std::unexpected(At(path, node, node.name + ": the path " + Quote(target) + " must begin with \"/\""));
    out.push_back({std::move(method), std::move(target)});
  }
  return out;
}

Status ReadMembers(const std::string& path, const kdl::Node& node, PolicyCase& c) {
  for (const auto& [key, value] : node.props) {
    if (key.starts_with("query.") && key.size() > 6) {
      c.query.emplace_back(key.substr(6), value.is_string() ? value.as_string()
                                          : !value.literal().empty() ? value.literal()
                                                                     : policy::ValueText(value));
    } else if (key.starts_with("body.") && key.size() > 5) {
      c.body.emplace_back(key.substr(5), engine::KdlToJson(value));
    } else {
      return std::unexpected(At(path, node, "unknown property " + Quote(key) +
                                                " (want query.NAME=VALUE or body.NAME=VALUE)"));
    }
  }
  return {};
}

Result<PolicyCase> ReadCase(const std::string& path, const kdl::Node& node) {
  PolicyCase c;
  c.file = path;
  c.line = node.line;
  c.column = node.column;
  c.kind = node.name;
  if (c.kind != "sends" && c.kind != "plan" && !IsRefusal(c.kind))
    return std::unexpected(At(path, node, "unknown case " + Quote(c.kind) + " (want " + kKinds + ")"));
  if (node.args.empty() || !node.args[0].is_string())
    return std::unexpected(At(path, node, c.kind + " needs the command line as its first value, e.g. `" + c.kind +
                                              " \"repo get o r\" ...`"));
  if (!node.children.empty())
    return std::unexpected(At(path, node, c.kind + " takes no block; write the case on one line"));
  c.command = node.args[0].as_string();
  auto words = SplitShellWords(c.command);
  if (!words) return std::unexpected(At(path, node, CommandLineFault(c.kind, words.error())));
  c.words = std::move(*words);
  if (c.kind == "sends") {
    if (node.args.size() != 3)
      return std::unexpected(At(path, node, "sends needs a command line, a method and a path, e.g. `sends \"repo get "
                                            "o r\" GET \"/repos/o/r\"`"));
    auto request = Requests(path, node, 1);
    if (!request) return std::unexpected(request.error());
    c.request = request->front();
    if (auto ok = ReadMembers(path, node, c); !ok) return std::unexpected(ok.error());
    return c;
  }
  if (!node.props.empty())
    return std::unexpected(At(path, node, c.kind + " takes no properties; members are checked by `sends` cases"));
  if (c.kind == "plan") {
    if (node.args.size() < 3)
      return std::unexpected(At(path, node, "plan needs a command line and at least one method and path"));
    auto plan = Requests(path, node, 1);
    if (!plan) return std::unexpected(plan.error());
    c.plan = std::move(*plan);
    return c;
  }
  if (node.args.size() > 2)
    return std::unexpected(At(path, node, c.kind + " takes a command line and at most one part of the message"));
  if (node.args.size() == 2) c.part = policy::ArgText(node, 1);
  return c;
}

}  // namespace

std::string PolicyCase::Where() const { return file + ":" + std::to_string(line) + ":" + std::to_string(column); }

Result<std::vector<PolicyCase>> ReadCaseFile(const std::string& path) {
  auto bytes = ReadInputFile(path);
  if (!bytes) return FailPrefix("read cases " + path + ": ", bytes.error());
  auto doc = kdl::Parse(*bytes, path);
  if (!doc) return FailPrefix("cases: ", doc.error());
  std::vector<PolicyCase> out;
  for (const auto& node : doc->nodes) {
    auto c = ReadCase(path, node);
    if (!c) return FailPrefix("cases: ", c.error());
    out.push_back(std::move(*c));
  }
  if (out.empty()) return Fail("cases: " + path + " holds no case");
  return out;
}

}  // namespace ostrel::app
