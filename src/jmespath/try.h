// Early return for Result values inside this module's .cpp files.
#pragma once

// Declares `var` from the value of `expr`, or returns its error.
#define JP_TRY(var, expr)                                          \
  auto var##_result = (expr);                                      \
  if (!var##_result) return std::unexpected(var##_result.error()); \
  auto var = std::move(*var##_result)
