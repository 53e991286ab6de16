// The coded errors the engine raises while a verb runs.
#pragma once

#include <string_view>

#include "base/error.h"
#include "guard/coded_error.h"

namespace ostrel::engine {

inline Error UserError(Error cause, std::string_view hint) {
  return guard::NewCoded(guard::code::kUserError, guard::kind::kUserError, std::move(cause), hint);
}

inline Error InternalError(Error cause, std::string_view hint = "") {
  return guard::NewCoded(guard::code::kInternal, guard::kind::kInternal, std::move(cause), hint);
}

// Action outcomes share the upstream code.
inline Error ActionError(std::string_view kind, Error cause, std::string_view hint) {
  return guard::NewCoded(guard::code::kUpstream, kind, std::move(cause), hint);
}

}  // namespace ostrel::engine
