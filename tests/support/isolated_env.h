// A test program's whole run in a private environment: HOME, the program's
// cache directory and git's configuration point into a temporary directory,
// and no agent session id is inherited. Register it at static-initialisation
// time in one source file of the test program:
//   const bool kIsolated = ostrel::test::RegisterIsolatedEnvironment();
// It must be in place before any test runs, because process-wide caches (the
// repository-root cache, the repository slug) fix their inputs on first use.
#pragma once

#include <string>

namespace ostrel::test {

bool RegisterIsolatedEnvironment();

// The temporary home of the running test program.
const std::string& IsolatedHome();

}  // namespace ostrel::test
