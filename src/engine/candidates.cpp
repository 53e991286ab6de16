// The three ways an operation becomes a candidate for a grant: by its path
// under the verb's convention, by a trailing `search` segment, or by the words
// of its operationId.
#include <algorithm>
#include <cctype>

#include "engine/resolve.h"
#include "engine/words.h"

namespace ostrel::engine {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

const openapi::operation* OperationFor(const std::map<std::string, openapi::operation>& byMethod,
                                       std::string_view method) {
  auto it = byMethod.find(Lower(method));
  if (it == byMethod.end() || it->second.operationID.empty()) return nullptr;
  return &it->second;
}

std::vector<std::string> Before(const std::vector<std::string>& segments, size_t index) {
  return {segments.begin(), segments.begin() + static_cast<std::ptrdiff_t>(index)};
}

}  // namespace

std::optional<resourceSegmentResult> resourceSegment(std::string_view path, resolveShape shape) {
  const std::vector<std::string> segments = splitPath(path);
  if (segments.empty()) return std::nullopt;
  size_t last = segments.size() - 1;
  if (shape == resolveShape::shapeCollection) {
    if (isParamSegment(segments[last])) return std::nullopt;
    return resourceSegmentResult{segments[last], last};
  }
  if (!isParamSegment(segments[last])) return std::nullopt;
  for (size_t i = last; i-- > 0;) {
    if (!isParamSegment(segments[i])) return resourceSegmentResult{segments[i], i};
  }
  return std::nullopt;
}

bool ancestorsMatch(const std::vector<std::string>& segments, const std::vector<std::string>& ancestors) {
  size_t at = 0;
  for (const auto& ancestor : ancestors) {
    while (at < segments.size() && (isParamSegment(segments[at]) || singularize(segments[at]) != ancestor)) ++at;
    if (at == segments.size()) return false;
    ++at;
  }
  return true;
}

std::vector<candidate> gather(const openapi::spec& s, std::string_view method, const resolvePlan& plan) {
  std::vector<candidate> out;
  for (const auto& [path, byMethod] : s.ops) {
    const openapi::operation* op = OperationFor(byMethod, method);
    if (op == nullptr) continue;
    auto resource = resourceSegment(path, plan.shape);
    if (!resource || singularize(resource->segment) != plan.leaf) continue;
    const std::vector<std::string> segments = splitPath(path);
    if (!ancestorsMatch(Before(segments, resource->index), plan.ancestors)) continue;
    out.push_back({op->operationID, static_cast<int>(segments.size()), isPlural(resource->segment)});
  }
  return out;
}

std::vector<candidate> searchCandidates(const openapi::spec& s, const resolvePlan& plan) {
  std::vector<candidate> out;
  for (const auto& [path, byMethod] : s.ops) {
    const openapi::operation* op = OperationFor(byMethod, "GET");
    if (op == nullptr) continue;
    const std::vector<std::string> segments = splitPath(path);
    if (segments.size() < 2 || segments.back() != "search") continue;
    const std::string& owner = segments[segments.size() - 2];
    if (isParamSegment(owner) || singularize(owner) != plan.leaf) continue;
    if (!ancestorsMatch(Before(segments, segments.size() - 2), plan.ancestors)) continue;
    out.push_back({op->operationID, static_cast<int>(segments.size()), true});
  }
  return out;
}

std::vector<candidate> operationIDCandidates(const openapi::spec& s, std::string_view verb,
                                             std::string_view resource) {
  const std::string wanted = singularize(resource);
  std::vector<candidate> out;
  for (const auto& [path, byMethod] : s.ops) {
    for (const auto& [method, op] : byMethod) {
      if (op.operationID.empty()) continue;
      const std::vector<std::string> tokens = idTokens(op.operationID);
      bool hasVerb = std::find(tokens.begin(), tokens.end(), verb) != tokens.end();
      bool hasResource = std::any_of(tokens.begin(), tokens.end(), [&](const auto& t) { return singularize(t) == wanted; });
      if (hasVerb && hasResource) out.push_back({op.operationID, static_cast<int>(splitPath(path).size()), true});
    }
  }
  return out;
}

}  // namespace ostrel::engine
