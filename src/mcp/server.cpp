#include "mcp/server.h"

#include <exception>
#include <map>
#include <memory>
#include <thread>

#include "base/byte_size.h"
#include "base/quote.h"
#include "json/encode.h"
#include "json/parse.h"
#include "mcp/arguments.h"
#include "mcp/call_queue.h"
#include "mcp/line_reader.h"
#include "mcp/message.h"
#include "mcp/output.h"
#include "mcp/progress.h"
#include "mcp/shared_input.h"

namespace ostrel::mcp {

namespace {

const json::Object& EmptyObject() {
  static const json::Object kEmpty;
  return kEmpty;
}

std::string Encoded(json::Value value, std::string_view fallback) {
  auto text = json::Encode(value);
  return text ? *text : std::string(fallback);
}

json::Object ServerInfo(const Implementation& self) {
  json::Object info;
  info.Set("name", self.name);
  info.Set("version", self.version);
  return info;
}

json::Object Capabilities() {
  json::Object tools;
  tools.Set("listChanged", false);
  json::Object capabilities;
  capabilities.Set("tools", std::move(tools));
  return capabilities;
}

// What every result of a request sent in a stateless revision carries: its
// kind, and who answered (the request may be the first this client sends).
void StampStateless(json::Object& result, const Implementation& self) {
  result.Set("resultType", "complete");
  json::Object meta;
  if (const json::Value* own = result.Find("_meta"); own && own->is_object()) meta = own->as_object();
  meta.Set(std::string(kServerInfoKey), ServerInfo(self));
  result.Set("_meta", std::move(meta));
}

// A result a client may keep: the tools and the server's description change
// only with the program and its settings, and are the same for every user.
void StampCacheable(json::Object& result) {
  result.Set("ttlMs", static_cast<long long>(kListFreshFor.count()));
  result.Set("cacheScope", "public");
}

json::Array ToolList(const std::vector<Tool>& tools) {
  json::Array list;
  list.reserve(tools.size());
  for (const Tool& tool : tools) list.push_back(ToJson(tool));
  return list;
}

class Session {
 public:
  Session(Output& out, const Implementation& self, const ToolHost& host, const Limits& limits, const Context& ctx)
      : out_(out), self_(self), host_(host), limits_(limits), ctx_(ctx), calls_(out, limits.max_waiting_calls) {
    for (size_t i = 0; i < host.Tools().size(); ++i) byName_.emplace(host.Tools()[i].name, i);
    // The answers to tools/list and server/discover never change: encoded once.
    json::Object session;
    session.Set("tools", ToolList(host.Tools()));
    json::Object stateless = session;
    StampCacheable(stateless);
    StampStateless(stateless, self);
    sessionToolList_ = Encoded(json::Value(std::move(session)), R"({"tools":[]})");
    statelessToolList_ = Encoded(json::Value(std::move(stateless)), R"({"resultType":"complete","tools":[]})");
    statelessDiscover_ = Encoded(json::Value(Discovery()), R"({"resultType":"complete"})");
  }

  // Answers the line, or hands back the tool call it asked for when the
  // caller is to run it now (none runs; one that does keeps it queued).
  std::optional<CallQueue::Job> Line(std::string_view text) {
    Handle(text);
    return std::exchange(runHere_, std::nullopt);
  }

  // Runs a call Line handed back, and the calls queued behind it.
  void Run(CallQueue::Job job) { calls_.RunFrom(std::move(job)); }

  void TooLong() {
    Error(nullptr, code::kInvalidRequest,
          "message longer than " + ByteSizeText(limits_.max_line_bytes) + ", the most one line may hold; it was skipped");
  }

  void Stop() { calls_.CancelAll(); }

 private:
  void Handle(std::string_view text) {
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

  void Request(const Message& m) {
    if (!m.params.is_null() && !m.params.is_object()) {
      return Error(m.id, code::kInvalidParams, "\"params\" must be an object");
    }
    const json::Object& params = m.params.is_object() ? m.params.as_object() : EmptyObject();
    // An initialize opens a session whatever else the request carries.
    if (m.method == "initialize") return Initialize(m.id, params);
    Envelope envelope = ReadEnvelope(params);
    switch (envelope.kind) {
      case Envelope::Kind::kMalformed: return Error(m.id, code::kInvalidParams, envelope.problem);
      case Envelope::Kind::kUnsupported: return UnsupportedVersion(m.id, envelope.version);
      case Envelope::Kind::kStateless: return StatelessRequest(m, params);
      case Envelope::Kind::kNone: return SessionRequest(m, params);
    }
  }

  // A request of the revisions that open with `initialize`.
  void SessionRequest(const Message& m, const json::Object& params) {
    if (m.method == "ping") return Answer(m.id, json::Object());
    if (m.method == "server/discover") {
      return Error(m.id, code::kInvalidParams,
                   "server/discover needs " + Quote(kProtocolVersionKey) + " and " + Quote(kClientCapabilitiesKey) +
                       " in its _meta");
    }
    if (!initialized_) {
      return Error(m.id, code::kNotInitialized, "the server is not initialized: send \"initialize\" first");
    }
    if (m.method == "tools/list") return void(out_.Write(EncodedResultLine(m.id, sessionToolList_)));
    if (m.method == "tools/call") return CallTool(m.id, params, false);
    MethodNotFound(m);
  }

  // A request that carries its revision and the client's capabilities, and
  // is served on its own, with or without a session.
  void StatelessRequest(const Message& m, const json::Object& params) {
    if (m.method == "server/discover") return void(out_.Write(EncodedResultLine(m.id, statelessDiscover_)));
    if (m.method == "tools/list") return void(out_.Write(EncodedResultLine(m.id, statelessToolList_)));
    if (m.method == "tools/call") return CallTool(m.id, params, true);
    MethodNotFound(m);
  }

  void MethodNotFound(const Message& m) { Error(m.id, code::kMethodNotFound, "method not found: " + Quote(m.method)); }

  void UnsupportedVersion(const RequestId& id, const std::string& requested) {
    json::Object data;
    data.Set("supported", SupportedVersions());
    data.Set("requested", requested);
    std::string versions;
    for (std::string_view v : kStatelessVersions) versions += (versions.empty() ? "" : ", ") + std::string(v);
    out_.Write(ErrorLine(id, code::kUnsupportedProtocolVersion,
                         "unsupported protocol version " + Quote(requested) + ": requests carrying their version "
                             "in _meta may name " + versions + "; earlier revisions open with \"initialize\"",
                         json::Value(std::move(data))));
  }

  void Notification(const Message& m) {
    if (m.method != "notifications/cancelled" || !m.params.is_object()) return;
    if (const json::Value* id = m.params.Find("requestId")) calls_.Cancel(*id);
  }

  json::Object Discovery() const {
    json::Object result;
    result.Set("supportedVersions", SupportedVersions());
    result.Set("capabilities", Capabilities());
    if (!self_.instructions.empty()) result.Set("instructions", self_.instructions);
    StampCacheable(result);
    StampStateless(result, self_);
    return result;
  }

  void Initialize(const RequestId& id, const json::Object& params) {
    if (initialized_) return Error(id, code::kInvalidRequest, "\"initialize\" was already received");
    const json::Value* version = params.Find("protocolVersion");
    if (!version || !version->is_string()) {
      return Error(id, code::kInvalidParams, "\"protocolVersion\" must be a string");
    }
    json::Object result;
    result.Set("protocolVersion", std::string(NegotiateVersion(version->as_string())));
    result.Set("capabilities", Capabilities());
    result.Set("serverInfo", ServerInfo(self_));
    if (!self_.instructions.empty()) result.Set("instructions", self_.instructions);
    initialized_ = true;
    Answer(id, std::move(result));
  }

  void CallTool(const RequestId& id, const json::Object& params, bool stateless) {
    const json::Value* name = params.Find("name");
    if (!name || !name->is_string()) return Error(id, code::kInvalidParams, "\"name\" must be a string");
    const json::Value* arguments = params.Find("arguments");
    if (arguments && !arguments->is_object()) {
      return Error(id, code::kInvalidParams, "\"arguments\" must be an object");
    }
    auto tool = byName_.find(name->as_string());
    std::optional<ToolHost::Run> run;
    if (tool == byName_.end()) {
      run = host_.Unlisted(name->as_string());
      if (!run) return Error(id, code::kInvalidParams, "unknown tool " + Quote(name->as_string()));
    } else {
      const json::Object& args = arguments ? arguments->as_object() : EmptyObject();
      const Tool& spec = host_.Tools()[tool->second];
      if (auto ok = CheckArguments(spec, args); !ok) {
        return Error(id, code::kInvalidParams, spec.name + ": " + ok.error().Text());
      }
      auto prepared = host_.Prepare(tool->second, args);
      if (!prepared) return Error(id, code::kInvalidParams, spec.name + ": " + prepared.error().Text());
      run = std::move(*prepared);
    }
    Context call = ctx_.WithCancel();
    if (json::Value token = ProgressToken(params); !token.is_null()) {
      call = call.WithProgress(std::make_shared<const ProgressNotifier>(out_, std::move(token), call));
    }
    auto admitted = calls_.Submit(CallQueue::Job{id, std::move(*run), std::move(call), Shape(stateless)});
    if (admitted.busy) {
      return Error(id, code::kServerBusy,
                   "busy: " + std::to_string(limits_.max_waiting_calls) + " tool calls already wait for the running one");
    }
    runHere_ = std::move(admitted.run_here);
  }

  CallQueue::Shape Shape(bool stateless) const {
    if (!stateless) return nullptr;
    return [this](ToolResult result) {
      json::Value shaped = ToJson(result);
      StampStateless(shaped.as_object(), self_);
      return shaped;
    };
  }

  void Answer(const RequestId& id, json::Value result) { out_.Write(ResultLine(id, std::move(result))); }
  void Error(const RequestId& id, int code, std::string_view message) { out_.Write(ErrorLine(id, code, message)); }

  Output& out_;
  const Implementation& self_;
  const ToolHost& host_;
  const Limits& limits_;
  Context ctx_;
  std::string sessionToolList_;
  std::string statelessToolList_;
  std::string statelessDiscover_;
  std::map<std::string, size_t, std::less<>> byName_;
  bool initialized_ = false;
  CallQueue calls_;
  // The call the line just handled asks the caller to run (only the thread
  // whose turn it is to read handles a line).
  std::optional<CallQueue::Job> runHere_;
};

// What each of the server's two threads does: wait for input, answer what
// it brings that can be answered at once, and run the tool call it brings
// (with the calls queued behind it) while the other thread waits for input.
void ServeThread(SharedInput& input, size_t slot, Session& session, const Context& serving) {
  for (;;) {
    std::optional<CallQueue::Job> run;
    auto state = input.Serve(slot, serving, [&](LineReader::Line line) {
      if (line.kind == LineReader::Line::Kind::kTooLong) return session.TooLong();
      // Only one call at a time is handed back to run: while it is
      // admitted, the others queue behind it.
      if (auto call = session.Line(line.text)) run = std::move(call);
    });
    if (state == SharedInput::State::kStopped) session.Stop();
    if (run) session.Run(std::move(*run));
    if (state != SharedInput::State::kOpen) return;
  }
}

}  // namespace

void Serve(int in, int out, const Implementation& self, const ToolHost& host, const Limits& limits,
           const Context& ctx) {
  // Ends when ctx does or the client stops reading: either way the running
  // call is cancelled and the waiting ones dropped.
  Context serving = ctx.WithCancel();
  Output output(out, serving);
  Session session(output, self, host, limits, serving);
  SharedInput input(in, limits.max_line_bytes);
  // A throw (out of memory) on either thread ends the serving for both, and
  // is passed on once neither runs.
  std::exception_ptr thrown[SharedInput::kThreads];
  auto serve = [&](size_t slot) {
    try {
      ServeThread(input, slot, session, serving);
    } catch (...) {
      thrown[slot] = std::current_exception();
      serving.Cancel();
    }
  };
  // The second thread is joined before the session goes: the calls it runs
  // answer through both.
  std::thread other(serve, 1);
  serve(0);
  other.join();
  for (const auto& failure : thrown) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace ostrel::mcp
