#include "mcp/message.h"

#include <optional>

#include "json/encode.h"
#include "json/parse.h"
#include "json/reader.h"

namespace ostrel::mcp {

namespace {

bool UsableId(const json::Value* id) { return id && (id->is_string() || id->is_number()); }

// The text of the "id" member of the line's top-level object as written, when
// it is a number or a string (the last one, as decoding keeps the last of
// duplicate keys). Read without decoding: a key that spells "id" with
// escapes is not found, and the id's encoding stands in.
class IdText {
 public:
  bool Null() { return Value(); }
  bool Bool(bool) { return Value(); }
  bool Number(std::string_view text, bool) { return Take(std::string(text)); }
  bool String(std::string_view text) { return Take("\"" + std::string(text) + "\""); }
  bool Key(std::string_view key) {
    if (depth_ == 1) isId_ = key == "id";
    return true;
  }
  bool StartObject(size_t) { return Open(); }
  bool EndObject(size_t) { return Close(); }
  bool StartArray(size_t) { return Open(); }
  bool EndArray(size_t) { return Close(); }

  std::optional<std::string> Result() { return std::move(text_); }

 private:
  bool Take(std::string text) {
    if (depth_ == 1 && isId_) text_ = std::move(text);
    return Value();
  }
  bool Value() {
    if (depth_ == 1) isId_ = false;
    return true;
  }
  bool Open() {
    if (depth_ == 1 && isId_) text_.reset();
    Value();
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  bool isId_ = false;
  std::optional<std::string> text_;
};

std::optional<std::string> IdAsWritten(std::string_view line) {
  IdText id;
  json::Reader<IdText, false> reader(line, id, json::ReadOptions{.max_depth = json::kMaxDepth, .skip_bom = true});
  if (!reader.Run()) return std::nullopt;
  return id.Result();
}

RequestId IdOf(const json::Value* id, std::string_view line) {
  if (!UsableId(id)) return nullptr;
  RequestId out(*id);
  if (!line.empty()) {
    if (auto written = IdAsWritten(line)) out.text = std::move(*written);
  }
  return out;
}

Message Invalid(RequestId id, std::string problem) {
  Message m;
  m.kind = Message::Kind::kInvalid;
  m.id = std::move(id);
  m.problem = std::move(problem);
  return m;
}

// Only a NaN or an infinity fails to encode, and decoded JSON holds neither;
// should one come from elsewhere the client still gets an answer.
constexpr std::string_view kUnencodable =
    R"({"error":{"code":-32603,"message":"the answer could not be encoded"},"id":null,"jsonrpc":"2.0"})"
    "\n";

}  // namespace

RequestId::RequestId(json::Value id) : value(std::move(id)) {
  if (auto encoded = json::Encode(value)) text = std::move(*encoded);
}

Message Classify(const json::Value& line, std::string_view text) {
  if (line.is_array()) return Invalid(nullptr, "batches are not supported: send one message per line");
  if (!line.is_object()) return Invalid(nullptr, "a message must be a JSON object");
  const json::Value* id = line.Find("id");
  RequestId usable = IdOf(id, text);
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

std::string EncodedResultLine(const RequestId& id, std::string_view result) {
  std::string line = "{\"id\":" + id.text + ",\"jsonrpc\":\"2.0\",\"result\":";
  line.append(result);
  line += "}\n";
  return line;
}

std::string ResultLine(const RequestId& id, json::Value result) {
  auto text = json::Encode(result);
  if (!text) return std::string(kUnencodable);
  return EncodedResultLine(id, *text);
}

std::string ErrorLine(const RequestId& id, int code, std::string_view message) {
  return ErrorLine(id, code, message, json::Value());
}

std::string ErrorLine(const RequestId& id, int code, std::string_view message, json::Value data) {
  json::Object error;
  error.Set("code", code);
  error.Set("message", std::string(message));
  if (!data.is_null()) error.Set("data", std::move(data));
  auto text = json::Encode(json::Value(std::move(error)));
  if (!text) return std::string(kUnencodable);
  return "{\"error\":" + *text + ",\"id\":" + id.text + ",\"jsonrpc\":\"2.0\"}\n";
}

std::string NotificationLine(std::string_view method, json::Object params) {
  json::Object line;
  line.Set("method", std::string(method));
  line.Set("params", std::move(params));
  line.Set("jsonrpc", "2.0");
  auto text = json::Encode(json::Value(std::move(line)));
  if (!text) return std::string(kUnencodable);
  return *text + "\n";
}

}  // namespace ostrel::mcp
