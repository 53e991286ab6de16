#include "guard/arg_gate.h"

namespace ostrel::guard {
namespace {

constexpr std::string_view kShellMeta = "`$;&|<>(){}\\\n\r\t";

// The character as a single-quoted literal: ';', '\n', '\\'.
std::string CharLiteral(char c) {
  switch (c) {
    case '\n':
      return "'\\n'";
    case '\r':
      return "'\\r'";
    case '\t':
      return "'\\t'";
    case '\\':
      return "'\\\\'";
    default:
      return std::string("'") + c + "'";
  }
}

}  // namespace

const Error& ErrShellMeta() {
  static const Error err = Error::New("policy: shell metacharacter rejected");
  return err;
}

bool IsShellMeta(char c) { return kShellMeta.find(c) != std::string_view::npos; }

Status ValidateArg(std::string_view name, std::string_view value) {
  size_t at = value.find_first_of(kShellMeta);
  if (at == std::string_view::npos) return {};
  std::string text = ErrShellMeta().Text() + ": arg " + std::string(name) + " contains " + CharLiteral(value[at]) +
                     " at index " + std::to_string(at);
  return Fail(Error::Wrap(std::move(text), ErrShellMeta()));
}

Status ValidateArgs(const std::map<std::string, std::string>& named) {
  for (const auto& [name, value] : named) {
    if (auto ok = ValidateArg(name, value); !ok) return ok;
  }
  return {};
}

Status ValidateArgSlice(std::string_view prefix, const std::vector<std::string>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (auto ok = ValidateArg(std::string(prefix) + "[" + std::to_string(i) + "]", values[i]); !ok) return ok;
  }
  return {};
}

}  // namespace ostrel::guard
