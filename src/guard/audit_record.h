// One line of the audit log: which verb ran with which arguments, when, from
// where, for how long, whether it was accepted and how it ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::guard {

struct Record {
  std::string id;                                 // "id", left out when empty
  int64_t timestamp = 0;                          // "ts", Unix seconds
  std::string decision;                           // "decision": "accept" or "reject"
  std::string verb;                               // "verb"
  std::optional<std::vector<std::string>> argv;   // "argv", null when absent
  int exit_code = 0;                              // "exit_code"
  std::string error;                              // "error", left out when empty
  int64_t duration_ms = 0;                        // "duration_ms", left out when 0
  std::string repo_root;                          // "repo_root", left out when empty
  std::string cwd_subprocess;                     // "cwd_subprocess", left out when empty
  std::string session_id;                         // "session_id", left out when empty
  std::string cache;                              // "cache", left out when empty
  // Written only by a request that is no verb of a surface (the fetch of a
  // description): where it went and how it was answered.
  std::string url;                                // "url", left out when empty
  int status = 0;                                 // "status", left out when 0
};

// Compact JSON with the members in the field order above (no newline);
// "<", ">" and "&" in strings become \u003c, \u003e and \u0026, and every
// secret of ProcessSecrets() in a text value becomes "<redacted>".
std::string EncodeRecord(const Record& record);

}  // namespace ostrel::guard
