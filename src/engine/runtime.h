// The engine state of one mounted policy file, shared by all its leaves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "base/environment.h"
#include "base/error.h"
#include "guard/verb.h"
#include "http/client.h"
#include "policy/trelkfile.h"
#include "policy/value_source.h"

namespace ostrel::engine {

// Hands a verb to the verb wrapper and returns the action to run in its place.
using Wrapper = std::function<guard::VerbAction(guard::VerbSpec)>;

// The identity wrapper: no gate, no audit.
Wrapper IdentityWrapper();

struct runtime {
  // The base URL's normalised text; empty when the base URL is a value chain.
  std::string baseURL;
  policy::Auth auth;
  policy::ProviderRegistry providers;
  std::shared_ptr<const http::Client> client;
  Wrapper wrap;
  std::vector<policy::Restriction> restrict;
  // The value chain the base URL is read from; empty when it is plain text.
  policy::ValueChain baseURLValue;
  // A collection that never sees a short page stops after this many.
  int64_t max_collect_pages = 0;
  // What env value sources and the collection cache's directory read.
  const Environment* env = nullptr;

  // baseURLValue is resolved at most once per process: the once-guard, then
  // the cached result, the text or the error.
  std::once_flag baseURLOnce;
  std::string baseURLVal;
  Error baseURLErr;
};

}  // namespace ostrel::engine
