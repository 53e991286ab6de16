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

// A request's id: its value, which a cancellation is matched against, and its
// JSON text as received, which the answer carries back exactly (a number
// wider than a double's digits keeps every one).
struct RequestId {
  json::Value value;          // null when absent or unusable
  std::string text = "null";  // the JSON text the answer writes

  RequestId() = default;
  RequestId(std::nullptr_t) {}
  // An id made in code: its text is its encoding.
  explicit RequestId(json::Value id);
};

struct Message {
  enum class Kind {
    kRequest,       // method and id: answered
    kNotification,  // method, no id: never answered
    kResponse,      // result or error: an answer to a request of ours
    kInvalid,       // answered with kInvalidRequest and `problem`
  };
  Kind kind = Kind::kInvalid;
  RequestId id;
  std::string method;
  json::Value params;  // null when absent
  std::string problem;
};

// What a decoded line is. An id must be a string or a number; a message
// that is not an object (a batch included) is invalid. `text` is the line the
// value was decoded from, where the id's text is read as written; without
// it the id's text is its encoding.
Message Classify(const json::Value& line, std::string_view text = {});

// One line of an answer, newline included.
std::string ResultLine(const RequestId& id, json::Value result);
std::string ErrorLine(const RequestId& id, int code, std::string_view message);
// An error whose `data` says more, for the client to act on.
std::string ErrorLine(const RequestId& id, int code, std::string_view message, json::Value data);
// A result line around a result already encoded.
std::string EncodedResultLine(const RequestId& id, std::string_view result);
// One notification line, newline included.
std::string NotificationLine(std::string_view method, json::Object params);

}  // namespace ostrel::mcp
