/*
 * Picks the environment to read and expands a leading tilde.
 */
#include "aws/options.h"

namespace ostrel::aws {

const Environment& EnvironmentOf(const Options& options) {
  return options.Env != nullptr ? *options.Env : ProcessEnvironment();
}

std::string ExpandHome(const Environment& env, const std::string& path) {
  if (path == "~") return HomeDirectory(env);
  // substr(1) keeps the slash; "~bob/x" matches neither form and stays as it is.
  if (path.starts_with("~/")) return HomeDirectory(env) + path.substr(1);
  return path;
}

}  // namespace ostrel::aws
