// The hidden "__complete" command the completion scripts run on every Tab.
// It is no verb: it starts no git child, opens no audit log, sends no
// request and resolves no secret, and it answers even when the audit log
// could not be set up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/embedded_pairs.h"
#include "base/environment.h"

namespace ostrel::app {

// argv names the hidden command: "<program> __complete <words...>".
bool IsCompletionRequest(const std::vector<std::string>& argv);

// Prints the candidates for the last word on stdout and returns the exit
// status, 0 even when nothing completes. Pairs are mounted from what is at
// hand (embedded descriptions and override files); a pair whose description
// would be fetched is left out, and the first pair that fails to mount ends
// mounting there, so completion offers what mounted before it. `env` names
// the override files.
int RunCompletion(const std::vector<std::string>& argv, const std::vector<EmbeddedPair>& pairs,
                  std::string_view version, const Environment& env);

}  // namespace ostrel::app
