// The parsed policy file (trelkfile) and every record beneath it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kdl/value.h"

namespace ostrel::policy {

struct ValueSource {
  std::string Provider;  // env, file, literal, ssm, ...
  std::string Address;   // what the provider looks up
  bool IsZero() const { return Provider.empty(); }

  bool operator==(const ValueSource&) const = default;
};

// Sources tried first to last; the first non-empty value wins.
struct ValueChain {
  std::vector<ValueSource> Sources;
  bool IsZero() const { return Sources.empty(); }
  // "ssm /a/b | env TOKEN"; empty for an empty chain.
  std::string String() const {
    std::string out;
    for (const auto& s : Sources) {
      if (!out.empty()) out += " | ";
      out += s.Provider + " " + s.Address;
    }
    return out;
  }

  bool operator==(const ValueChain&) const = default;
};

struct QueryAuthParam {
  std::string Name;
  ValueChain Value;

  bool operator==(const QueryAuthParam&) const = default;
};

struct Auth {
  std::string Scheme;  // header-token, bearer, query-param; empty: no auth node
  std::string Header;
  std::string Prefix;
  ValueChain Value;
  std::vector<QueryAuthParam> Params;

  bool operator==(const Auth&) const = default;
};

struct Grant {
  std::string Modal;  // can, cannot, never (an override stores can)
  std::string Verb;
  std::string Resource;  // a resource word or "*"
  std::vector<std::string> Qualifiers;
  std::optional<std::map<std::string, std::string>> Props;
  std::string Op;  // pinned operation id; empty: resolve by convention
  std::optional<std::map<std::string, kdl::Value>> FixedBody;
  std::string Message;
  std::string Describe;
  // Body members the grant does not let its leaf set: no flag, and a whole
  // body that holds one is refused before it is sent.
  std::vector<std::string> Omit;
  bool Wildcard = false;
  bool Override = false;

  // `cannot` and `never` both refuse.
  bool IsDeny() const { return Modal == "cannot" || Modal == "never"; }
  bool operator==(const Grant&) const = default;
};

struct Restriction {
  std::string Param;
  std::vector<std::string> Globs;

  bool operator==(const Restriction&) const = default;
};

struct DocLink {
  std::string Href;
  std::string Text;
  std::string Desc;

  bool operator==(const DocLink&) const = default;
};

struct Input {
  std::string Name;
  bool Positional = false;
  bool Required = false;
  std::string Help;
  std::string Default;

  bool operator==(const Input&) const = default;
};

struct ArgBind {
  std::string Name;   // empty for a positional binding
  std::string Value;  // a literal or a $ reference
  bool operator==(const ArgBind&) const = default;
};

struct Compensation {
  std::string Verb, Resource;
  std::vector<ArgBind> Args;

  bool operator==(const Compensation&) const = default;
};

struct Call {
  std::string Verb, Resource;
  std::vector<ArgBind> Args;
  std::string As;
  std::optional<Compensation> Compensate;

  bool operator==(const Call&) const = default;
};

struct Poll {
  std::string Verb, Resource;
  std::vector<ArgBind> Args;
  std::string Until, Every, Timeout, As;

  bool operator==(const Poll&) const = default;
};

struct Canary {
  std::string Verb, Resource;
  std::vector<ArgBind> Args;
  std::string Every, Window, DegradedWhen, HealthyWhen, As;

  bool operator==(const Canary&) const = default;
};

struct Collect {
  std::string Verb, Resource;
  std::vector<ArgBind> Args;
  std::string PageParam, LimitParam, Limit, DefaultLimit, As, Cache;

  bool operator==(const Collect&) const = default;
};

struct Action {
  std::string Name;
  std::string Describe;
  std::vector<Input> Inputs;
  std::optional<policy::Poll> Poll;
  std::vector<Call> Calls;
  std::optional<policy::Collect> Collect;
  std::string FailWhen;
  std::optional<policy::Canary> Canary;
  std::string MountVerb;
  std::string MountResource;

  bool operator==(const Action&) const = default;
};

struct Trelkfile {
  std::vector<std::string> Group;
  std::string Spec;
  std::string BaseURL;
  ValueChain BaseURLValue;
  policy::Auth Auth;
  std::vector<Grant> Grants;
  std::vector<Restriction> Restrict;
  std::vector<Action> Actions;
  std::vector<DocLink> DocLinks;

  bool operator==(const Trelkfile&) const = default;
};

}  // namespace ostrel::policy
