// Running the cases of `loomwright test` against a policy mounted in-process:
// every command line runs as a dry run through the same gate, restrictions
// and request assembly as the program's, with no audit log, no credential
// resolved and nothing sent.
#pragma once

#include <string>
#include <vector>

#include "app/case_file.h"
#include "base/error.h"
#include "json/value.h"
#include "policy/positions.h"
#include "policy/trelkfile.h"

namespace ostrel::app {

struct CaseOutcome {
  const PolicyCase* c = nullptr;
  bool passed = false;
  std::string expected, got;  // set for a failed case
};

// A grant, denial or action of the policy that no case reached.
struct Unreached {
  std::string kind;  // grant, denial, action
  std::string text;  // "can get repo", "never fork repo", "move-issue"
  policy::NodePosition at;
};

struct TestReport {
  std::vector<CaseOutcome> outcomes;
  std::vector<Unreached> unreached;
  size_t Failed() const;
};

// `policyBytes` is parsed again for the positions the coverage listing names.
Result<TestReport> RunPolicyCases(const policy::Trelkfile& file, std::string_view policyBytes, std::string description,
                                  const std::vector<PolicyCase>& cases);

// The report as a test runner prints it: one line per failing case, the
// unreached grants, denials and actions, and "N passed, N failed".
std::string FormatTestReport(const TestReport& report, const std::string& policyPath);
json::Value TestReportJson(const TestReport& report, const std::string& policyPath);

}  // namespace ostrel::app
