#include "policy/value_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/quote.h"
#include "base/regular_file.h"
#include "base/str_cat.h"
#include "base/strings.h"

namespace ostrel::policy {

namespace {

Provider EnvProvider(const Environment& env) {
  return [&env](const Context&, const std::string& name) -> Result<std::string> {
    // A variable set to "" still counts as set: the chain, not the provider,
    // decides that an empty value means "try the next source".
    auto value = env.Get(name);
    if (!value) return Fail(Cat("env var ", Quote(name), " is not set"));
    return std::move(*value);
  };
}

Result<std::string> FileProvider(const Context&, const std::string& path) {
  // A secret file is small: a FIFO or a device there must not hang or fill
  // memory.
  auto content = ReadInputFile(path);
  if (!content) return content;
  return std::string(TrimSpace(*content));
}

Result<std::string> LiteralProvider(const Context&, const std::string& text) { return text; }

}  // namespace

std::vector<Source> SourcesOf(const ValueChain& chain) {
  std::vector<Source> sources;
  for (const auto& s : chain.Sources) sources.push_back({s.Provider, s.Address});
  return sources;
}

ProviderRegistry Builtins(const Environment& env) {
  return {{"env", EnvProvider(env)}, {"file", FileProvider}, {"literal", LiteralProvider}};
}

ProviderRegistry Merge(const ProviderRegistry& extra, const Environment& env) {
  ProviderRegistry merged = Builtins(env);
  for (const auto& [name, provider] : extra)
    if (provider) merged[name] = provider;
  return merged;
}

Result<std::string> Resolve(const Context& ctx, const ProviderRegistry& registry, const std::string& provider,
                            const std::string& address) {
  auto found = registry.find(provider);
  if (found == registry.end() || !found->second) return Fail(Cat("no provider registered for ", Quote(provider)));
  return found->second(ctx, address);
}

Result<std::string> ResolveFirst(const Context& ctx, const ProviderRegistry& registry,
                                 const std::vector<Source>& sources) {
  if (sources.empty()) return Fail("value chain names no source");
  std::string reasons;
  for (const auto& source : sources) {
    if (!reasons.empty()) reasons += "; ";
    auto value = Resolve(ctx, registry, source.Provider, source.Address);
    if (!value) {
      reasons += Cat(source.Provider, " ", source.Address, ": ", value.error().Text());
    } else if (value->empty()) {
      reasons += Cat(source.Provider, " ", source.Address, ": resolved empty");
    } else {
      return value;
    }
  }
  return Fail("no value source resolved: " + reasons);
}

}  // namespace ostrel::policy
