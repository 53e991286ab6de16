#include "mcp/message.h"

#include "json/encode.h"

namespace ostrel::mcp {

namespace {

bool UsableId(const json::Value* id) { return id && (id->is_string() || id->is_number()); }

Message Invalid(json::Value id, std::string problem) {
  Message m;
  m.kind = Message::Kind::kInvalid;
  m.id = std::move(id);
  m.problem = std::move(problem);
  return m;
}

std::string Line(json::Object message) {
  message.Set("jsonrpc", "2.0");
  auto text = json::Encode(json::Value(std::move(message)));
  // Only a NaN or an infinity fails to encode, and decoded JSON holds neither;
  // should one come from elsewhere the client still gets an answer.
  if (!text) {
    return R"({"error":{"code":-32603,"message":"the answer could not be encoded"},"id":null,"jsonrpc":"2.0"})"
           "\n";
  }
  return *text + "\n";
}

}  // namespace

Message Classify(const json::Value& line) {
  if (line.is_array()) return Invalid(nullptr, "batches are not supported: send one message per line");
  if (!line.is_object()) return Invalid(nullptr, "a message must be a JSON object");
  const json::Value* id = line.Find("id");
  json::Value usable = UsableId(id) ? *id : json::Value();
  const json::Value* version = line.Find("jsonrpc");
  if (!version || !version->is_string() || version->as_string() != "2.0") {
    return Invalid(usable, "\"jsonrpc\" must be \"2.0\"");
  }
  const json::Value* method = line.Find("method");
  if (!method) {
    if (UsableId(id) && (line.Find("result") || line.Find("error"))) {
      Message m;
      m.kind = Message::Kind::kResponse;
      m.id = usable;
      return m;
    }
    return Invalid(usable, "the request has no \"method\"");
  }
  if (!method->is_string()) return Invalid(usable, "\"method\" must be a string");
  if (id && !UsableId(id)) return Invalid(nullptr, "\"id\" must be a string or a number");
  Message m;
  m.kind = id ? Message::Kind::kRequest : Message::Kind::kNotification;
  m.id = usable;
  m.method = method->as_string();
  if (const json::Value* params = line.Find("params")) m.params = *params;
  return m;
}

std::string ResultLine(const json::Value& id, json::Value result) {
  json::Object message;
  message.Set("id", id);
  message.Set("result", std::move(result));
  return Line(std::move(message));
}

std::string ErrorLine(const json::Value& id, int code, std::string_view message) {
  return ErrorLine(id, code, message, json::Value());
}

std::string ErrorLine(const json::Value& id, int code, std::string_view message, json::Value data) {
  json::Object error;
  error.Set("code", code);
  error.Set("message", std::string(message));
  if (!data.is_null()) error.Set("data", std::move(data));
  json::Object line;
  line.Set("id", id);
  line.Set("error", std::move(error));
  return Line(std::move(line));
}

std::string NotificationLine(std::string_view method, json::Object params) {
  json::Object line;
  line.Set("method", std::string(method));
  line.Set("params", std::move(params));
  return Line(std::move(line));
}

}  // namespace ostrel::mcp
