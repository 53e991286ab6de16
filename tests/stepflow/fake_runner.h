// A scripted Runner for the step runner's tests: answers per leaf label,
// records every call with its resolved arguments and its timing.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/quote.h"
#include "guard/coded_error.h"
#include "json/parse.h"
#include "stepflow/stepflow.h"

namespace ostrel::stepflow::testing {

using Clock = Context::Clock;
using namespace std::chrono_literals;

class FakeLeaf final : public Leaf {
 public:
  explicit FakeLeaf(std::string label) : label_(std::move(label)) {}
  std::string Label() const override { return label_; }

 private:
  std::string label_;
};

inline LeafRef MakeLeaf(std::string label) { return std::make_shared<FakeLeaf>(std::move(label)); }

inline json::Value J(std::string_view text) { return json::Parse(text).value(); }

// A response as the engine hands it over: an empty or blank body decodes to null.
inline Fired Reply(std::string raw) {
  json::Value decoded;
  if (raw.find_first_not_of(" \t\r\n") != std::string::npos) decoded = J(raw);
  return Fired{std::move(decoded), std::move(raw)};
}

// A failed request as the engine reports one: coded, with its own hint.
inline Error Upstream(std::string text) {
  return guard::NewCoded(guard::code::kUpstream, guard::kind::kUpstreamFailed, Error::New(std::move(text)),
                         "the upstream API refused the request");
}

struct Call {
  std::string op;  // fire, sample or plan
  std::string label;
  std::vector<std::string> args;  // name=text, as resolved
  bool deadline = false;          // the context carried a deadline
  bool cancelled = false;         // the context was cancelled when the call began
  Clock::duration remaining{};    // what was left before its deadline then
  Clock::time_point start;
  Clock::time_point end;
};

class FakeRunner : public Runner {
 public:
  // nth counts the calls of one label from 0.
  using Script = std::function<Result<Fired>(const Context& ctx, int nth)>;

  // A label without a script answers "{}".
  std::map<std::string, Script> script;
  std::map<std::string, Error> planFailures;
  // The last error each label's script returned.
  std::map<std::string, Error> errors;
  std::vector<Call> calls;
  Duration compensationTimeout = 5s;

  void Always(const std::string& label, std::string raw) {
    script[label] = [raw](const Context&, int) -> Result<Fired> { return Reply(raw); };
  }
  void Failing(const std::string& label) {
    script[label] = [label](const Context&, int) -> Result<Fired> { return Fail(Upstream(label + " failed")); };
  }

  Result<Fired> Fire(const Context& ctx, const Leaf& leaf, const Args& args, const Resolver& resolve) override {
    return Send("fire", ctx, leaf, args, resolve);
  }
  Result<Fired> Sample(const Context& ctx, const Leaf& leaf, const Args& args, const Resolver& resolve) override {
    return Send("sample", ctx, leaf, args, resolve);
  }
  Duration CompensationTimeout() const override { return compensationTimeout; }
  Result<json::Value> Plan(const Context& ctx, const Leaf& leaf, const Args& args, const Resolver& resolve) override {
    Call& call = Record("plan", ctx, leaf);
    json::Object resolved;
    for (const ArgBind& arg : args) {
      auto text = resolve(arg.Value);
      if (!text) return std::unexpected(text.error());
      resolved.Set(arg.Name, *text);
      call.args.push_back(arg.Name + "=" + *text);
    }
    if (auto it = planFailures.find(leaf.Label()); it != planFailures.end()) return std::unexpected(it->second);
    json::Object plan;
    plan.Set("leaf", leaf.Label());
    plan.Set("args", std::move(resolved));
    return json::Value(std::move(plan));
  }

  // "op:label" for every call, in order.
  std::vector<std::string> Order() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.op + ":" + c.label);
    return out;
  }
  std::vector<Call> Of(std::string_view op) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.op == op) out.push_back(c);
    return out;
  }

 private:
  Call& Record(std::string op, const Context& ctx, const Leaf& leaf) {
    calls.push_back(Call{std::move(op), leaf.Label(), {}, ctx.Deadline().has_value(), ctx.Cancelled(),
                         ctx.Remaining().value_or(Clock::duration::zero()), Clock::now(), {}});
    return calls.back();
  }

  Result<Fired> Send(std::string op, const Context& ctx, const Leaf& leaf, const Args& args,
                     const Resolver& resolve) {
    const size_t index = calls.size();
    Record(std::move(op), ctx, leaf);
    auto result = Answer(ctx, leaf, args, resolve, index);
    calls[index].end = Clock::now();
    if (!result) errors[leaf.Label()] = result.error();
    return result;
  }

  Result<Fired> Answer(const Context& ctx, const Leaf& leaf, const Args& args, const Resolver& resolve,
                       size_t index) {
    for (const ArgBind& arg : args) {
      auto text = resolve(arg.Value);
      // The wrapping the engine gives an argument it cannot resolve.
      if (!text) {
        return Fail(guard::NewCoded(guard::code::kUserError, guard::kind::kUserError,
                                    Error::Prefix("action arg " + Quote(arg.Name) + ": ", text.error()), ""));
      }
      calls[index].args.push_back(arg.Name + "=" + *text);
    }
    const int nth = seen_[leaf.Label()]++;
    auto it = script.find(leaf.Label());
    if (it == script.end()) return Reply("{}");
    return it->second(ctx, nth);
  }

  std::map<std::string, int> seen_;
};

}  // namespace ostrel::stepflow::testing
