// JMESPath evaluation for the composite actions (until, fail-when, canary
// predicates, pre-flight defaults) and the syntax check run at mount time.
// Errors begin with "respfmt: ".
#pragma once

#include <string_view>

#include "base/error.h"
#include "jmespath/jmespath.h"
#include "json/value.h"

namespace ostrel::jmespath {

// Evaluates `expression` against `value`, each variable visible as $name.
Result<json::Value> Eval(const json::Value& value, std::string_view expression, const Variables& vars);

// Eval, then JMESPath truthiness: null, false, "", [] and {} are false; every
// number, 0 included, is true. Evaluation errors come back unchanged.
Result<bool> EvalBool(const json::Value& value, std::string_view expression, const Variables& vars);

// Syntax only.
Status Validate(std::string_view expression);

}  // namespace ostrel::jmespath
