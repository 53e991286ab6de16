// The protocol revisions this server speaks, and how a request says which
// one it is in. The revisions up to 2025-11-25 open a session with
// `initialize`; from 2026-07-28 on, every request carries its version and
// the client's capabilities in its `_meta`, and is served on its own.
#pragma once

#include <string>
#include <string_view>

#include "json/value.h"

namespace ostrel::mcp {

// Versions a request names in its `_meta`, newest first.
inline constexpr std::string_view kStatelessVersions[] = {"2026-07-28"};
// Versions an `initialize` negotiates, newest first.
inline constexpr std::string_view kSessionVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

inline constexpr std::string_view kProtocolVersionKey = "io.modelcontextprotocol/protocolVersion";
inline constexpr std::string_view kClientCapabilitiesKey = "io.modelcontextprotocol/clientCapabilities";
inline constexpr std::string_view kClientInfoKey = "io.modelcontextprotocol/clientInfo";
inline constexpr std::string_view kServerInfoKey = "io.modelcontextprotocol/serverInfo";

// The client's version when an `initialize` asks for one this server
// speaks, else the newest session version: never a stateless one, which a
// client of that kind would not understand.
std::string_view NegotiateVersion(std::string_view requested);

// Every version this server speaks, stateless ones first, as the
// unsupported-version error and server/discover list them.
json::Array SupportedVersions();

// What a request's `_meta` says about the revision it is sent in.
struct Envelope {
  enum class Kind {
    kNone,         // no version: a request of a session opened by `initialize`
    kStateless,    // a version this server serves statelessly; `version` names it
    kUnsupported,  // a version this server does not speak; `version` names it
    kMalformed,    // `problem` says what is wrong with it
  };
  Kind kind = Kind::kNone;
  std::string version;
  std::string problem;
};

Envelope ReadEnvelope(const json::Object& params);

// The request's `_meta.progressToken` (a string or an integer), or null.
json::Value ProgressToken(const json::Object& params);

}  // namespace ostrel::mcp
