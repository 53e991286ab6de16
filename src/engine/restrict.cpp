#include "engine/restrict.h"

#include <fnmatch.h>

#include "base/quote.h"
#include "base/strings.h"
#include "guard/coded_error.h"

namespace ostrel::engine {

bool matchesAnyGlob(std::string_view value, const std::vector<std::string>& globs) {
  // fnmatch needs NUL-terminated text; a value with an embedded NUL can never
  // match a pattern, which also has none.
  if (value.find('\0') != std::string_view::npos) return false;
  std::string text(value);
  for (const auto& g : globs) {
    if (fnmatch(g.c_str(), text.c_str(), FNM_PATHNAME) == 0) return true;
  }
  return false;
}

Status checkRestrictions(const std::vector<policy::Restriction>& restrict, const std::vector<std::string>& names,
                         const std::vector<std::string>& values) {
  for (const auto& r : restrict) {
    for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
      if (names[i] != r.Param || matchesAnyGlob(values[i], r.Globs)) continue;
      auto cause = Error::New("argument " + names[i] + "=" + Quote(values[i]) + " is outside the allowed scope (restrict " +
                              r.Param + " matches " + BracketList(r.Globs) + ")");
      return std::unexpected(guard::NewCoded(guard::code::kPolicyDenied, guard::kind::kPolicyDenied, cause,
                                             "supply a value within the restricted scope, or widen the `restrict` clause"));
    }
  }
  return {};
}

}  // namespace ostrel::engine
