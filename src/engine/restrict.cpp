#include "engine/restrict.h"

#include "base/quote.h"
#include "engine/glob.h"
#include "base/strings.h"
#include "guard/coded_error.h"

namespace ostrel::engine {

bool matchesAnyGlob(std::string_view value, const std::vector<std::string>& globs) {
  // A NUL byte ends the value for every C string it later meets (a log, a
  // shell, a server's parser): such a value is never within scope.
  if (value.find('\0') != std::string_view::npos) return false;
  for (const auto& g : globs) {
    if (GlobMatch(g, value)) return true;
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
