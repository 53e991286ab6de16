#include "jmespath/eval.h"

#include <string>

#include "base/quote.h"

namespace ostrel::jmespath {

namespace {

std::string Prefix(std::string_view what, std::string_view expression) {
  return "respfmt: " + std::string(what) + " jmespath " + Quote(expression) + ": ";
}

}  // namespace

Result<json::Value> Eval(const json::Value& value, std::string_view expression, const Variables& vars) {
  auto compiled = Expression::Compile(expression);
  if (!compiled) return FailPrefix(Prefix("parse", expression), compiled.error());
  auto result = compiled->Search(value, vars);
  if (!result) return FailPrefix(Prefix("eval", expression), result.error());
  return result;
}

Result<bool> EvalBool(const json::Value& value, std::string_view expression, const Variables& vars) {
  auto result = Eval(value, expression, vars);
  if (!result) return std::unexpected(result.error());
  return IsTruthy(*result);
}

Status Validate(std::string_view expression) {
  auto compiled = Expression::Compile(expression);
  if (!compiled) return FailPrefix(Prefix("parse", expression), compiled.error());
  return {};
}

}  // namespace ostrel::jmespath
