#include "engine/resolve.h"

#include <algorithm>

#include "base/quote.h"
#include "base/strings.h"
#include "openapi/specverb.h"

namespace ostrel::engine {

Error errResolve(std::string text) { return Error::New(openapi::Specverb(text)); }

PickResult pick(const std::vector<candidate>& candidates) {
  if (candidates.empty()) return {};
  bool anyPlural = std::any_of(candidates.begin(), candidates.end(), [](const candidate& c) { return c.plural; });
  std::vector<const candidate*> kept;
  for (const auto& c : candidates) {
    if (c.plural || !anyPlural) kept.push_back(&c);
  }
  int shallowest = (*std::min_element(kept.begin(), kept.end(), [](auto* a, auto* b) { return a->depth < b->depth; }))->depth;
  std::erase_if(kept, [&](const candidate* c) { return c->depth != shallowest; });
  if (kept.size() == 1) return {kept.front()->op, true, {}};
  PickResult out;
  for (const candidate* c : kept) out.ambiguous.push_back(c->op);
  return out;
}

Result<std::string> resolveResult(const PickResult& picked, const policy::Grant& grant) {
  if (picked.ok) return picked.op;
  const std::string pair = Quote(grant.Verb) + " " + Quote(grant.Resource);
  if (picked.ambiguous.size() < 2) {
    return std::unexpected(
        errResolve("cannot resolve " + pair + ": no operation matches by convention; add `op \"<operationId>\"`"));
  }
  std::vector<std::string> ops = picked.ambiguous;
  std::sort(ops.begin(), ops.end());
  return std::unexpected(errResolve("cannot resolve " + pair + ": " + std::to_string(ops.size()) +
                                    " operations match (" + Join(ops, ", ") + "); add `op \"<operationId>\"` to pin one"));
}

Result<std::string> resolveOp(const openapi::spec& s, const policy::Grant& grant) {
  // A pin is taken on trust here; building the leaf looks it up and fails
  // when the description lacks it.
  if (!grant.Op.empty()) return grant.Op;
  const resolvePlan plan = classify(grant.Verb, grant.Resource);
  if (plan.search) return resolveResult(pick(searchCandidates(s, plan)), grant);
  for (const auto& method : plan.methods) {
    auto found = gather(s, method, plan);
    // The first method with any match decides: an edit takes a PATCH whenever
    // one exists and falls back to PUT only when none does.
    if (!found.empty()) return resolveResult(pick(found), grant);
  }
  return resolveResult(pick(operationIDCandidates(s, grant.Verb, grant.Resource)), grant);
}

}  // namespace ostrel::engine
