// Value sources: how a credential or base URL named in a policy file becomes
// a string at run time. A provider looks one address up (an environment
// variable, a file, a parameter store path); a chain tries several in order.
//
// Messages name providers and addresses only, never a resolved value, so a
// credential cannot leak through an error line.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/environment.h"
#include "base/error.h"
#include "policy/trelkfile.h"

namespace ostrel::policy {

// Looks `address` up. A provider that talks to a service honours `ctx`.
using Provider = std::function<Result<std::string>(const Context& ctx, const std::string& address)>;

// Provider name -> provider. Built once per mounted surface, read-only after.
using ProviderRegistry = std::map<std::string, Provider, std::less<>>;

struct Source {
  std::string Provider;
  std::string Address;
};

// The chain's sources in order, ready for ResolveFirst.
std::vector<Source> SourcesOf(const ValueChain& chain);

// env (a variable of `env` that is set, even to ""), file (trimmed of
// surrounding white space), literal. `env` must outlive the registry.
ProviderRegistry Builtins(const Environment& env);

// The built-ins overlaid with every non-empty provider of `extra`; `extra`
// itself is left as it is.
ProviderRegistry Merge(const ProviderRegistry& extra, const Environment& env);

// Calls the named provider: "no provider registered for %q" when none is.
Result<std::string> Resolve(const Context& ctx, const ProviderRegistry& registry, const std::string& provider,
                            const std::string& address);

// The first non-empty value of the sources, tried in order. When none gives
// one: "no value source resolved: " and every source's reason joined by "; "
// ("value chain names no source" when there are none).
Result<std::string> ResolveFirst(const Context& ctx, const ProviderRegistry& registry,
                                 const std::vector<Source>& sources);

}  // namespace ostrel::policy
