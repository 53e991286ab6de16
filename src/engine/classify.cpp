/*
 * Turns a verb and a dash-joined resource into the plan that the search for candidate operations
 * follows: HTTP methods, path shape, the word to find and its ancestors in path order. `classify`
 * tries the special verb forms first, then the convention table, and last a rule that accepts
 * whatever verb remains, so it always returns a plan.
 */
#include <algorithm>
#include <map>

#include "engine/resolve.h"
#include "engine/words.h"

namespace ostrel::engine {

namespace {

const std::map<std::string, verbConvention, std::less<>>& Conventions() {
  using enum resolveShape;
  // Built on first use and kept until the program ends, so the pointers `FindConvention` returns
  // stay valid. The transparent comparator lets a string view be looked up without building a
  // string, and the map's order makes `knownConventionVerbs` list the verbs alphabetically.
  static const std::map<std::string, verbConvention, std::less<>> table = {
      {"get", {{"GET"}, shapeItem}},
      {"view", {{"GET"}, shapeItem}},
      {"list", {{"GET"}, shapeCollection}},
      {"create", {{"POST"}, shapeCollection}},
      {"edit", {{"PATCH", "PUT"}, shapeItem}},
      {"delete", {{"DELETE"}, shapeItem}},
      {"close", {{"PATCH", "PUT"}, shapeItem}},
      {"reopen", {{"PATCH", "PUT"}, shapeItem}},
      {"archive", {{"PATCH", "PUT"}, shapeItem}},
      {"unarchive", {{"PATCH", "PUT"}, shapeItem}},
      {"add", {{"POST"}, shapeCollection}},
      {"set", {{"PUT"}, shapeCollection}},
      {"remove", {{"DELETE"}, shapeItem}},
  };
  return table;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string_view LastPart(std::string_view s) {
  size_t dash = s.rfind('-');
  return dash == std::string_view::npos ? s : s.substr(dash + 1);
}

}  // namespace

const verbConvention* FindConvention(std::string_view verb) {
  auto it = Conventions().find(verb);
  return it == Conventions().end() ? nullptr : &it->second;
}

std::string knownConventionVerbs() {
  std::string out;
  for (const auto& [verb, convention] : Conventions()) out += (out.empty() ? "" : ", ") + verb;
  return out;
}

resolvePlan classify(std::string_view verb, std::string_view resource) {
  using enum resolveShape;
  std::vector<std::string> ancestors;
  // Takes each part that ends at a dash; the part after the last dash is left for `child`.
  // `repo-issue` gives the ancestor `repo` and the child `issue`.
  for (size_t start = 0;;) {
    size_t dash = resource.find('-', start);
    if (dash == std::string_view::npos) break;
    ancestors.push_back(Singularize(resource.substr(start, dash - start)));
    start = dash + 1;
  }
  const std::string child = Singularize(LastPart(resource));
  auto withChild = [&] {
    auto out = ancestors;
    out.push_back(child);
    return out;
  };

  if (verb == "search") return {{"GET"}, shapeItem, child, ancestors, true};
  // `list-comments issue` looks for `comment` below `issue`. Without this branch the last rule
  // would make it a POST. Plain `list` has no dash and goes on to the table.
  if (StartsWith(verb, "list-")) return {{"GET"}, shapeCollection, Singularize(verb.substr(5)), withChild(), false};
  if (StartsWith(verb, "create-on-")) {
    std::vector<std::string> owners{Singularize(verb.substr(10))};
    owners.insert(owners.end(), ancestors.begin(), ancestors.end());
    return {{"POST"}, shapeCollection, child, owners, false};
  }
  if (const verbConvention* row = FindConvention(verb)) return {row->methods, row->shape, child, ancestors, false};
  // Any other verb acts on a sub-collection named after it: `comment issue`
  // posts to the comments of an issue.
  return {{"POST"}, shapeCollection, Singularize(LastPart(verb)), withChild(), false};
}

}  // namespace ostrel::engine
