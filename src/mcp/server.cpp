#include "mcp/server.h"

#include <map>

#include "base/byte_size.h"
#include "base/quote.h"
#include "json/encode.h"
#include "json/parse.h"
#include "mcp/arguments.h"
#include "mcp/line_reader.h"
#include "mcp/message.h"
#include "mcp/output.h"
#include "mcp/worker.h"

namespace ostrel::mcp {

namespace {

const json::Object& EmptyObject() {
  static const json::Object kEmpty;
  return kEmpty;
}

// The answer to tools/list is the same every time: encoded once.
std::string EncodeToolList(const std::vector<Tool>& tools) {
  json::Array list;
  list.reserve(tools.size());
  for (const Tool& tool : tools) list.push_back(ToJson(tool));
  json::Object result;
  result.Set("tools", std::move(list));
  auto text = json::Encode(json::Value(std::move(result)));
  return text ? *text : R"({"tools":[]})";
}

class Session {
 public:
  Session(Output& out, const Implementation& self, const ToolHost& host, const Limits& limits, const Context& ctx)
      : out_(out), self_(self), host_(host), limits_(limits), ctx_(ctx), worker_(out, limits.max_waiting_calls) {
    toolList_ = EncodeToolList(host.Tools());
    for (size_t i = 0; i < host.Tools().size(); ++i) byName_.emplace(host.Tools()[i].name, i);
  }

  void Line(std::string_view text) {
    if (text.find_first_not_of(" \t\r") == std::string_view::npos) return;
    auto decoded = json::Parse(text);
    if (!decoded) return Error(nullptr, code::kParseError, "parse error: " + decoded.error().Text());
    Message m = Classify(*decoded, text);
    switch (m.kind) {
      case Message::Kind::kRequest: return Request(m);
      case Message::Kind::kNotification: return Notification(m);
      case Message::Kind::kResponse: return;  // this server sends no requests
      case Message::Kind::kInvalid: return Error(m.id, code::kInvalidRequest, m.problem);
    }
  }

  void TooLong() {
    Error(nullptr, code::kInvalidRequest,
          "message longer than " + ByteSizeText(limits_.max_line_bytes) + ", the most one line may hold; it was skipped");
  }

  void Stop() { worker_.CancelAll(); }

 private:
  void Request(const Message& m) {
    if (!m.params.is_null() && !m.params.is_object()) {
      return Error(m.id, code::kInvalidParams, "\"params\" must be an object");
    }
    const json::Object& params = m.params.is_object() ? m.params.as_object() : EmptyObject();
    if (m.method == "initialize") return Initialize(m.id, params);
    if (m.method == "ping") return Answer(m.id, json::Object());
    if (!initialized_) {
      return Error(m.id, code::kNotInitialized, "the server is not initialized: send \"initialize\" first");
    }
    if (m.method == "tools/list") return void(out_.Write(EncodedResultLine(m.id, toolList_)));
    if (m.method == "tools/call") return CallTool(m.id, params);
    Error(m.id, code::kMethodNotFound, "method not found: " + Quote(m.method));
  }

  void Notification(const Message& m) {
    if (m.method != "notifications/cancelled" || !m.params.is_object()) return;
    if (const json::Value* id = m.params.Find("requestId")) worker_.Cancel(*id);
  }

  void Initialize(const RequestId& id, const json::Object& params) {
    if (initialized_) return Error(id, code::kInvalidRequest, "\"initialize\" was already received");
    const json::Value* version = params.Find("protocolVersion");
    if (!version || !version->is_string()) {
      return Error(id, code::kInvalidParams, "\"protocolVersion\" must be a string");
    }
    json::Object tools;
    tools.Set("listChanged", false);
    json::Object capabilities;
    capabilities.Set("tools", std::move(tools));
    json::Object info;
    info.Set("name", self_.name);
    info.Set("version", self_.version);
    json::Object result;
    result.Set("protocolVersion", std::string(NegotiateVersion(version->as_string())));
    result.Set("capabilities", std::move(capabilities));
    result.Set("serverInfo", std::move(info));
    if (!self_.instructions.empty()) result.Set("instructions", self_.instructions);
    initialized_ = true;
    Answer(id, std::move(result));
  }

  void CallTool(const RequestId& id, const json::Object& params) {
    const json::Value* name = params.Find("name");
    if (!name || !name->is_string()) return Error(id, code::kInvalidParams, "\"name\" must be a string");
    auto tool = byName_.find(name->as_string());
    if (tool == byName_.end()) return Error(id, code::kInvalidParams, "unknown tool " + Quote(name->as_string()));
    const json::Value* arguments = params.Find("arguments");
    if (arguments && !arguments->is_object()) {
      return Error(id, code::kInvalidParams, "\"arguments\" must be an object");
    }
    const json::Object& args = arguments ? arguments->as_object() : EmptyObject();
    const Tool& spec = host_.Tools()[tool->second];
    if (auto ok = CheckArguments(spec.input_schema, args); !ok) {
      return Error(id, code::kInvalidParams, spec.name + ": " + ok.error().Text());
    }
    auto run = host_.Prepare(tool->second, args);
    if (!run) return Error(id, code::kInvalidParams, spec.name + ": " + run.error().Text());
    if (!worker_.Submit(id, std::move(*run), ctx_.WithCancel())) {
      Error(id, code::kServerBusy,
            "busy: " + std::to_string(limits_.max_waiting_calls) + " tool calls already wait for the running one");
    }
  }

  void Answer(const RequestId& id, json::Value result) { out_.Write(ResultLine(id, std::move(result))); }
  void Error(const RequestId& id, int code, std::string_view message) { out_.Write(ErrorLine(id, code, message)); }

  Output& out_;
  const Implementation& self_;
  const ToolHost& host_;
  const Limits& limits_;
  Context ctx_;
  std::string toolList_;
  std::map<std::string, size_t, std::less<>> byName_;
  bool initialized_ = false;
  // Last: its destructor waits for the calls, which answer through out_.
  Worker worker_;
};

}  // namespace

std::string_view NegotiateVersion(std::string_view requested) {
  for (std::string_view version : kProtocolVersions) {
    if (version == requested) return version;
  }
  return kProtocolVersions[0];
}

void Serve(int in, int out, const Implementation& self, const ToolHost& host, const Limits& limits,
           const Context& ctx) {
  // Ends when ctx does or the client stops reading: either way the running
  // call is cancelled and the waiting ones dropped.
  Context serving = ctx.WithCancel();
  Output output(out, serving);
  Session session(output, self, host, limits, serving);
  LineReader reader(in, limits.max_line_bytes);
  for (;;) {
    auto line = reader.Next(serving);
    if (line.kind == LineReader::Line::Kind::kEnd) break;
    if (line.kind == LineReader::Line::Kind::kStopped) {
      session.Stop();
      break;
    }
    if (line.kind == LineReader::Line::Kind::kTooLong) {
      session.TooLong();
    } else {
      session.Line(line.text);
    }
  }
}

}  // namespace ostrel::mcp
