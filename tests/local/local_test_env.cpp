/*
 * Registers the isolated test environment during static initialisation, before main runs.
 */
#include "support/isolated_env.h"

namespace {

const bool kIsolated = ostrel::test::RegisterIsolatedEnvironment();

}  // namespace
