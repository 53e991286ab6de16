#include "jmespath/errors.h"

#include <memory>

namespace ostrel::jmespath {

std::string_view KindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Syntax: return "syntax";
    case ErrorKind::InvalidType: return "invalid-type";
    case ErrorKind::InvalidArity: return "invalid-arity";
    case ErrorKind::UnknownFunction: return "unknown-function";
    case ErrorKind::InvalidValue: return "invalid-value";
    case ErrorKind::UndefinedVariable: return "undefined-variable";
  }
  return "unknown";
}

std::optional<ErrorKind> KindOf(const ostrel::Error& error) {
  if (const auto* node = error.As<JmesError>()) return node->kind();
  return std::nullopt;
}

Error MakeError(ErrorKind kind, std::string text) {
  return Error::FromNode(std::make_shared<JmesError>(kind, std::move(text)));
}

Error SyntaxError(size_t position, std::string_view what) {
  return MakeError(ErrorKind::Syntax, "syntax error at position " + std::to_string(position) + ": " + std::string(what));
}

}  // namespace ostrel::jmespath
