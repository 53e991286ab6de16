// Number text shared by the YAML and text writers: the shortest digits that
// read back as the same double, in exponent form when the decimal exponent is
// below -4 or at least 6 (0.0001, 123456, 1e-05, 1.234567e+06).
#pragma once

#include <string>

namespace ostrel::render {

// Non-finite numbers give "+Inf", "-Inf" and "NaN".
void AppendShortestNumber(std::string& out, double number);

// The text writers' form: integral numbers within the signed 64-bit range as
// plain decimal digits, every other number as AppendShortestNumber.
void AppendScalarNumber(std::string& out, double number);

}  // namespace ostrel::render
