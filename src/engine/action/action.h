// Composite actions as the engine holds them once resolved at mount time:
// call sequences (with compensations and a canary), polls and collections.
// Resolution checks every request an action could send against the granted
// leaves (deny by default), its arguments, references, durations and
// expressions; the first failure aborts the mount of the whole policy file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "engine/descriptor.h"
#include "openapi/spec.h"
#include "policy/trelkfile.h"
#include "stepflow/stepflow.h"

namespace ostrel::engine {

// A granted leaf as the step runner sees it: its label is the verb word.
class LeafHandle final : public stepflow::Leaf {
 public:
  explicit LeafHandle(std::shared_ptr<const opDescriptor> d) : d_(std::move(d)) {}
  std::string Label() const override { return d_->Leaf; }
  const opDescriptor& Descriptor() const { return *d_; }

 private:
  std::shared_ptr<const opDescriptor> d_;
};

// The descriptor behind a leaf the engine made; every leaf the step runner
// hands back to the engine is one of these.
const opDescriptor& DescriptorOf(const stepflow::Leaf& leaf);

// The resolved `collect` step of a collection.
struct collectStep {
  std::shared_ptr<const opDescriptor> Leaf;
  stepflow::Args Args;
  std::string PageParam;
  std::string LimitParam;
  std::string Limit;  // a literal, `$input` or empty
  int64_t DefaultLimit = 0;
  std::string As;
  Duration CacheTTL{};  // zero: no cache
};

struct actionDescriptor {
  std::string Name;      // header word, or "<verb>-<resource>" for a mounted action
  std::string VerbName;  // audit name
  std::string Describe;
  std::vector<policy::Input> Inputs;
  // Poll only.
  std::shared_ptr<const opDescriptor> Leaf;
  stepflow::Args Args;
  std::string Until;
  Duration Every{};
  Duration Timeout{};
  std::string As;
  // Any kind.
  std::string FailWhen;
  // Call sequence only.
  std::vector<stepflow::Step> Calls;
  std::optional<collectStep> Collect;
  std::optional<stepflow::Canary> Canary;
  std::string MountVerb;      // empty for a named action
  std::string MountResource;  // empty for a named action
  bool Combine = false;       // a mounted call sequence prints every `as` response

  bool isCall() const { return !Calls.empty(); }
  bool isCollect() const { return Collect.has_value(); }
  bool IsPoll() const { return !isCall() && !isCollect(); }
};

using GrantMap = std::map<grantKey, policy::Grant>;

// Every action of `file` (after wildcard expansion), in file order.
Result<std::vector<actionDescriptor>> resolveActions(const openapi::spec& s, const policy::Trelkfile& file,
                                                     const GrantMap& granted);

// A "%q is not a duration ..." / "%q must be greater than zero" error, or the
// duration.
Result<Duration> positiveDuration(std::string_view text);

// "<group words>.<resource>.<verb>" for a mounted action, "<group words>.action.<name>"
// for a named one.
std::string actionVerbName(const std::vector<std::string>& group, const policy::Action& action);

}  // namespace ostrel::engine
