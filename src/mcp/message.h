// JSON-RPC 2.0 messages as MCP sends them over stdio, one per line: what a
// received line is, and the lines of answers.
#pragma once

#include <string>
#include <string_view>

#include "json/value.h"

namespace ostrel::mcp {

// The error codes of JSON-RPC, and the server-defined ones this server uses.
namespace code {
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
// From the range JSON-RPC leaves to servers.
inline constexpr int kServerBusy = -32000;
inline constexpr int kNotInitialized = -32002;
// Defined by the protocol from its 2026-07-28 revision on: a request's
// `_meta` names a version this server does not speak (the error's data lists
// those it does).
inline constexpr int kUnsupportedProtocolVersion = -32022;
}  // namespace code

struct Message {
  enum class Kind {
    kRequest,       // method and id: answered
    kNotification,  // method, no id: never answered
    kResponse,      // result or error: an answer to a request of ours
    kInvalid,       // answered with kInvalidRequest and `problem`
  };
  Kind kind = Kind::kInvalid;
  json::Value id;  // null when absent or unusable
  std::string method;
  json::Value params;  // null when absent
  std::string problem;
};

// What a decoded line is. An id must be a string or a number; a message
// that is not an object (a batch included) is invalid.
Message Classify(const json::Value& line);

// One line of an answer, newline included.
std::string ResultLine(const json::Value& id, json::Value result);
std::string ErrorLine(const json::Value& id, int code, std::string_view message);
// An error whose `data` says more, for the client to act on.
std::string ErrorLine(const json::Value& id, int code, std::string_view message, json::Value data);
// One notification line, newline included.
std::string NotificationLine(std::string_view method, json::Object params);

}  // namespace ostrel::mcp
