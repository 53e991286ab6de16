// The resolved leaves of a mounted policy file: granted operations and
// refusing verbs, plus the grant bookkeeping that decides which is which.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "engine/field_flag.h"
#include "json/value.h"
#include "openapi/spec.h"
#include "policy/trelkfile.h"

namespace ostrel::engine {

// One granted leaf, fully resolved against the API description.
struct opDescriptor {
  std::string VerbName;  // wrap path, resource and verb joined with "."
  std::string Group;     // the resource as written
  std::string Leaf;      // the verb as written
  std::string Method;    // upper case
  std::string Path;      // template with {name} placeholders
  std::vector<std::string> PathParams;
  std::vector<fieldFlag> BodyFlags, QueryFlags, FormFlags;
  std::optional<json::Object> FixedBody;  // never empty; BodyFlags is then empty
  std::vector<std::string> Omitted;       // body members the grant does not let it set
  bool Destructive = false;
  std::string Grant;  // formatGrant of the grant
  std::string Describe;
  // The operation as the description gives it (its summary, its parameters'
  // texts), for those who present the leaf in another form; `Source` keeps
  // what it points into alive. Empty for a descriptor made in code.
  openapi::operation Operation;
  std::shared_ptr<const openapi::Document> Source;
};

// One refusing leaf.
struct denyDescriptor {
  std::string VerbName, Group, Leaf, Message;
};

using grantKey = std::pair<std::string, std::string>;  // (verb, resource)

// The flag whose JSON file replaces a leaf's body flags.
inline constexpr char kBodyFileFlag[] = "body-file";

inline constexpr std::string_view reservedFlagNames[] = {"dry-run", "query", "output", kBodyFileFlag};

// Only `delete` is destructive: the verb decides, never the HTTP method.
bool IsDestructiveVerb(std::string_view verb);

// "can get repo", "override can delete repo", `can get "*"` for wildcard grants.
std::string formatGrant(const policy::Grant& grant);

// The effective `can` grants: not denied, or overrides; the later grant of a
// key wins.
std::map<grantKey, policy::Grant> grantedGrants(const policy::Trelkfile& file);

// The `can` grants that become working leaves, in file order.
std::vector<const policy::Grant*> MountedGrants(const policy::Trelkfile& file);

// Every `cannot`/`never` grant whose key is not overridden, in file order.
std::vector<denyDescriptor> denyDescriptors(const policy::Trelkfile& file);

// The dotted identity of a verb: "ostrel-kdl-write.ops.forgejo.repo.get".
std::string LeafVerbName(const std::vector<std::string>& wrapPath, std::string_view resource, std::string_view verb);

// Query, body and form flags must not reuse an engine flag or each other.
Status checkFlagCollisions(const opDescriptor& d);

// A KDL fixed-body value as a JSON value (integers and floats become numbers).
json::Value KdlToJson(const kdl::Value& v);

}  // namespace ostrel::engine
