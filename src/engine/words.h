// The word rules that relate a policy's resource names to path segments and
// operationIds. Deliberately naive (a final "s" is the only plural), so that
// a policy author can predict every match.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrel::engine {

// Lower-cased, minus one final "s" unless the word ends in "ss":
// repos -> repo, branches -> branche, address -> address.
std::string Singularize(std::string_view word);
// Singularize(word) == singular, compared in place: grant resolution asks
// this of every path segment of a description.
bool SingularIs(std::string_view word, std::string_view singular);
// Lower-cased, non-empty, ends in "s" but not "ss".
bool isPlural(std::string_view word);
// The template split at "/", empty pieces dropped.
std::vector<std::string> SplitPath(std::string_view path);
// The same pieces as views of `path`.
std::vector<std::string_view> PathSegments(std::string_view path);
// PathSegments into `out`, whose room is reused: scans of every path of a
// large description then allocate nothing.
void PathSegmentsInto(std::string_view path, std::vector<std::string_view>& out);
// "{name}": a path parameter; every other segment is literal.
bool IsParamSegment(std::string_view segment);
// repoGetAllCommits -> repo, get, all, commits; "-" and "_" also split.
std::vector<std::string> idTokens(std::string_view operationID);

}  // namespace ostrel::engine
