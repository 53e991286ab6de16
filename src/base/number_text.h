// The text form of a number in messages, query strings, YAML and plain text:
// the shortest digits that read back as the same double, in exponent form when
// the decimal exponent is below -4 or at least 6 (0.0001, 123456, 1e-05,
// 1.234567e+06).
#pragma once

#include <string>

namespace ostrel {

// Non-finite numbers give "+Inf", "-Inf" and "NaN".
void AppendShortestNumber(std::string& out, double number);
// The same text on its own.
std::string ShortestNumber(double number);

}  // namespace ostrel
