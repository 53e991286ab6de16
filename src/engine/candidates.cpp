// The three ways an operation becomes a candidate for a grant: by its path
// under the verb's convention, by a trailing `search` segment, or by the words
// of its operationId.
#include <algorithm>
#include <optional>
#include <string_view>

#include "base/strings.h"
#include "engine/resolve.h"
#include "engine/words.h"

namespace ostrel::engine {

namespace {

// Every grant scans every path of the description, so the scans below read
// the path through views and compare words in place rather than building
// strings: a large description has hundreds of paths.

// The index of the resource segment for the shape, if the path has one.
template <class Segments>
std::optional<size_t> ResourceIndex(const Segments& segments, resolveShape shape) {
  if (segments.empty()) return std::nullopt;
  size_t last = segments.size() - 1;
  if (shape == resolveShape::shapeCollection) {
    if (IsParamSegment(segments[last])) return std::nullopt;
    return last;
  }
  if (!IsParamSegment(segments[last])) return std::nullopt;
  for (size_t i = last; i-- > 0;) {
    if (!IsParamSegment(segments[i])) return i;
  }
  return std::nullopt;
}

// The ancestors, in order, among the first `count` segments.
template <class Segments>
bool AncestorsAmong(const Segments& segments, size_t count, const std::vector<std::string>& ancestors) {
  size_t at = 0;
  for (const auto& ancestor : ancestors) {
    while (at < count && (IsParamSegment(segments[at]) || !SingularIs(segments[at], ancestor))) ++at;
    if (at == count) return false;
    ++at;
  }
  return true;
}

// A path's segments from the end, split as PathSegmentsInto splits them
// (empty ones skipped): a path whose tail cannot fit is passed over without
// splitting the whole of it.
class SegmentsFromEnd {
 public:
  explicit SegmentsFromEnd(std::string_view path) : path_(path), end_(path.size()) {}

  std::optional<std::string_view> Next() {
    while (end_ > 0 && path_[end_ - 1] == '/') --end_;
    if (end_ == 0) return std::nullopt;
    size_t start = end_;
    while (start > 0 && path_[start - 1] != '/') --start;
    std::string_view segment = path_.substr(start, end_ - start);
    end_ = start;
    return segment;
  }

 private:
  std::string_view path_;
  size_t end_;
};

// The segment ResourceIndex would pick, found from the end.
std::optional<std::string_view> TailResource(std::string_view path, resolveShape shape) {
  SegmentsFromEnd segments(path);
  auto last = segments.Next();
  if (!last) return std::nullopt;
  if (shape == resolveShape::shapeCollection) {
    if (IsParamSegment(*last)) return std::nullopt;
    return last;
  }
  if (!IsParamSegment(*last)) return std::nullopt;
  while (auto segment = segments.Next()) {
    if (!IsParamSegment(*segment)) return segment;
  }
  return std::nullopt;
}

// `lowerMethod` is already lower-case, as the index keys are.
const openapi::operation* OperationFor(const openapi::MethodMap& byMethod,
                                       const std::string& lowerMethod) {
  auto it = byMethod.find(lowerMethod);
  if (it == byMethod.end() || it->second.operationID.empty()) return nullptr;
  return &it->second;
}

}  // namespace

std::optional<ResourceSegmentResult> resourceSegment(std::string_view path, resolveShape shape) {
  const std::vector<std::string_view> segments = PathSegments(path);
  auto index = ResourceIndex(segments, shape);
  if (!index) return std::nullopt;
  return ResourceSegmentResult{std::string(segments[*index]), *index};
}

bool ancestorsMatch(const std::vector<std::string>& segments, const std::vector<std::string>& ancestors) {
  return AncestorsAmong(segments, segments.size(), ancestors);
}

std::vector<candidate> gather(const openapi::spec& s, std::string_view method, const resolvePlan& plan) {
  const std::string lowerMethod = AsciiLower(method);
  std::vector<candidate> out;
  std::vector<std::string_view> segments;
  for (const auto& [path, byMethod] : s.ops) {
    // The template first: the operations of a path are read only when it fits,
    // and the whole path is split only when its tail does.
    auto tail = TailResource(path, plan.shape);
    if (!tail || !SingularIs(*tail, plan.leaf)) continue;
    PathSegmentsInto(path, segments);
    auto index = ResourceIndex(segments, plan.shape);
    if (!index || !SingularIs(segments[*index], plan.leaf)) continue;
    if (!AncestorsAmong(segments, *index, plan.ancestors)) continue;
    const openapi::operation* op = OperationFor(byMethod, lowerMethod);
    if (op == nullptr) continue;
    out.push_back({std::string(op->operationID), static_cast<int>(segments.size()), isPlural(segments[*index])});
  }
  return out;
}

std::vector<candidate> searchCandidates(const openapi::spec& s, const resolvePlan& plan) {
  const std::string get = "get";
  std::vector<candidate> out;
  std::vector<std::string_view> segments;
  for (const auto& [path, byMethod] : s.ops) {
    if (SegmentsFromEnd(path).Next() != std::optional<std::string_view>("search")) continue;
    PathSegmentsInto(path, segments);
    if (segments.size() < 2 || segments.back() != "search") continue;
    const std::string_view owner = segments[segments.size() - 2];
    if (IsParamSegment(owner) || !SingularIs(owner, plan.leaf)) continue;
    if (!AncestorsAmong(segments, segments.size() - 2, plan.ancestors)) continue;
    const openapi::operation* op = OperationFor(byMethod, get);
    if (op == nullptr) continue;
    out.push_back({std::string(op->operationID), static_cast<int>(segments.size()), true});
  }
  return out;
}

std::vector<candidate> operationIDCandidates(const openapi::spec& s, std::string_view verb,
                                             std::string_view resource) {
  const std::string wanted = Singularize(resource);
  std::vector<candidate> out;
  for (const auto& [path, byMethod] : s.ops) {
    for (const auto& [method, op] : byMethod) {
      if (op.operationID.empty()) continue;
      const std::vector<std::string> tokens = idTokens(op.operationID);
      bool hasVerb = std::find(tokens.begin(), tokens.end(), verb) != tokens.end();
      bool hasResource = std::any_of(tokens.begin(), tokens.end(), [&](const auto& t) { return SingularIs(t, wanted); });
      if (hasVerb && hasResource) {
        out.push_back({std::string(op.operationID), static_cast<int>(PathSegments(path).size()), true});
      }
    }
  }
  return out;
}

}  // namespace ostrel::engine
