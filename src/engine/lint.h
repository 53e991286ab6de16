// Warnings a reviewer of a policy file needs, each pointing at the node it is
// about and saying how to fix it. The policy is one that mounts on the
// description; lint finds what mounts but does not mean what it says.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "json/value.h"
#include "openapi/spec.h"
#include "policy/positions.h"
#include "policy/trelkfile.h"

namespace ostrel::engine {

struct LintWarning {
  std::string kind;  // deny-bypassed, written-twice, pattern-matches-nothing, unused-restriction, shadowed-grant
  policy::NodePosition at;
  std::string message;
  std::string fix;
};

// In order of position.
std::vector<LintWarning> LintPolicy(const policy::Trelkfile& file, const policy::Positions& positions,
                                     const openapi::spec& s);

// `PATH:LINE:COLUMN: KIND: MESSAGE` and an indented `fix: ...` line.
std::string FormatLintWarning(const std::string& path, const LintWarning& w);
json::Value LintWarningJson(const LintWarning& w);

}  // namespace ostrel::engine
