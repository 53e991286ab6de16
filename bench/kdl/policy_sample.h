// A policy-like KDL document of about 11 KB for parser benchmarks.
#pragma once

#include <string>

namespace ostrel::kdl::bench {

std::string PolicySample();

}  // namespace ostrel::kdl::bench
