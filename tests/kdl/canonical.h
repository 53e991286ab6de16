// The canonical printed form of the official KDL test suites: comments gone,
// 4-space indents, properties sorted, strings quoted only when they must be,
// numbers in decimal.
#pragma once

#include <string>

#include "kdl/chars.h"
#include "kdl/document.h"

namespace ostrel::kdl::testing {

std::string PrintCanonical(const Document& doc, Dialect d);

}  // namespace ostrel::kdl::testing
