// The surface reference of one mounted policy file: what `describe` prints and
// what `loomwright check --json` emits, built once at mount time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/descriptor.h"
#include "json/value.h"
#include "policy/trelkfile.h"

namespace ostrel::engine {

struct AuthInfo {
  std::string Scheme, Header, Source;
};

struct ParamInfo {
  std::string Name;
  std::string Kind;  // path, query, body, form
  std::string Type;  // string, number, integer, boolean, file, []<item>
  bool Required = false;
  std::string Desc;
};

struct VerbInfo {
  std::string Name, Group, Leaf, Method, Path;
  bool Destructive = false;
  std::string Grant, Describe;
  std::vector<ParamInfo> Params;
  std::optional<json::Object> FixedBody;  // never empty
  std::vector<std::string> Omitted;       // body members the grant does not let it set
};

struct ActionDefaultInfo {
  std::string Input, JMESPath;
};

struct ActionCompensateInfo {
  std::string Method, Path, Grant;
};

struct ActionCallInfo {
  std::string Method, Path, Grant, As;
  std::optional<ActionCompensateInfo> Compensate;
};

struct ActionCollectInfo {
  std::string Method, Path, Grant, PageParam, LimitParam;
  long long DefaultLimit = 0;
  std::string As, Cache;
};

struct ActionCanaryInfo {
  std::string Method, Path, Grant, Every, Window, DegradedWhen, HealthyWhen, As;
};

struct ActionInfo {
  std::string Name, Leaf, Describe;
  // Filled for poll actions only; present as empty text for the others.
  std::string Method, Path, Grant, Every, Timeout, Until;
  std::string FailWhen;
  std::vector<ActionDefaultInfo> Defaults;
  std::string MountVerb, MountResource;
  std::vector<ActionCallInfo> Calls;
  std::optional<ActionCollectInfo> Collect;
  std::optional<ActionCanaryInfo> Canary;
};

struct DenyInfo {
  std::string Name, Group, Leaf, Message;
};

struct RestrictionInfo {
  std::string Param;
  std::vector<std::string> Globs;
};

struct Surface {
  std::vector<std::string> Group;
  std::string BaseURL;
  AuthInfo Auth;
  std::vector<VerbInfo> Verbs;
  std::vector<ActionInfo> Actions;
  std::vector<DenyInfo> Denied;
  std::vector<RestrictionInfo> Restrict;
  std::vector<policy::DocLink> DocLinks;
};

// `file` is the policy after wildcard expansion; `actions` are already
// summarised by the action resolver.
Surface buildSurface(const policy::Trelkfile& file, std::string BaseURLText, const std::vector<opDescriptor>& verbs,
                     std::vector<ActionInfo> actions);

std::vector<ParamInfo> paramsOf(const opDescriptor& d);
std::string authSourceDisplay(const policy::Auth& auth);

// The Markdown reference printed by the describe leaf.
std::string renderProse(const Surface& s);
// The long help text of a granted leaf.
std::string leafDescription(const opDescriptor& d);
std::vector<std::string> paramHelpLines(const std::vector<ParamInfo>& params);
// `Always sends the fixed body {"state": "closed"}; takes no body flags.`
std::string fixedBodySentence(const json::Object& body);
// "Not settable under this grant (omitted): `archived`; a whole body that
// holds one is refused before it is sent."
std::string omittedSentence(const std::vector<std::string>& members);

// The record's JSON form: keys in lower snake case, except the members of a
// doc link, which keep the record's own names (Href, Text, Desc); members
// marked optional are left out when empty.
json::Value SurfaceToJson(const Surface& s);

}  // namespace ostrel::engine
