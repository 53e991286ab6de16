// Where a mounted pair's API description comes from: a file named by an
// override variable, the embedded bytes, or a fetch of the fallback URL.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "base/environment.h"
#include "base/error.h"
#include "http/client.h"

namespace ostrel::app {

// One GET with a 30-second limit; only status 200 is accepted.
Result<std::string> fetchSpec(const http::Client& client, const std::string& url);

// Whether resolveSpec would fetch: `env` names no override file and nothing
// is embedded.
bool SpecNeedsFetch(std::string_view embedded, std::string_view overrideVar, const Environment& env);

// First match wins: the file the override variable of `env` names, the
// embedded bytes, the fallback URL (announced on `notes` before fetching).
Result<std::string> resolveSpec(std::string_view embedded, std::string_view fallbackURL,
                                std::string_view overrideVar, const http::Client& client, std::ostream& notes,
                                const Environment& env);

}  // namespace ostrel::app
