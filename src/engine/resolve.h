// Resolution by verb convention: which single operation of an API description
// a policy grant (verb, resource) means, unless the grant pins one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "openapi/spec.h"
#include "policy/trelkfile.h"

namespace ostrel::engine {

enum class resolveShape {
  shapeItem = 0,        // the template ends in parameters; the resource precedes them
  shapeCollection = 1,  // the template ends in a literal segment, the resource
};

struct verbConvention {
  std::vector<std::string> methods;  // upper case, tried in order
  resolveShape shape;
};

// The built-in verbs: get, view, list, create, edit, delete, close, reopen,
// archive, unarchive, add, set, remove. nullptr for any other verb.
const verbConvention* FindConvention(std::string_view verb);
// The built-in verbs sorted and joined with ", ".
std::string knownConventionVerbs();

struct resolvePlan {
  std::vector<std::string> methods;
  resolveShape shape = resolveShape::shapeItem;
  std::string leaf;                    // singular, lower-case resource word
  std::vector<std::string> ancestors;  // words that must precede it, in order
  bool search = false;
  bool operator==(const resolvePlan&) const = default;
};

struct candidate {
  std::string op;
  int depth = 0;        // segments of the whole template
  bool plural = false;  // the matched resource segment is a plural word
};

struct PickResult {
  std::string op;  // set when exactly one candidate survived
  bool ok = false;
  std::vector<std::string> ambiguous;  // otherwise: the survivors, two or more
};

resolvePlan classify(std::string_view verb, std::string_view resource);

struct ResourceSegmentResult {
  std::string segment;
  size_t index = 0;
};
std::optional<ResourceSegmentResult> resourceSegment(std::string_view path, resolveShape shape);
bool ancestorsMatch(const std::vector<std::string>& segments, const std::vector<std::string>& ancestors);

std::vector<candidate> gather(const openapi::spec& s, std::string_view method, const resolvePlan& plan);
std::vector<candidate> searchCandidates(const openapi::spec& s, const resolvePlan& plan);
std::vector<candidate> operationIDCandidates(const openapi::spec& s, std::string_view verb, std::string_view resource);

// Plural beats singular, then the shallowest path wins; ties stay ambiguous.
PickResult pick(const std::vector<candidate>& candidates);
Result<std::string> resolveResult(const PickResult& picked, const policy::Grant& grant);

// The operationId a grant means: its pin, else the convention's single match.
Result<std::string> resolveOp(const openapi::spec& s, const policy::Grant& grant);

// Every error of resolution reads "specverb: " + text.
Error errResolve(std::string text);

}  // namespace ostrel::engine
