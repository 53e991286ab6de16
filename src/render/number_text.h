// Number text of the YAML and text writers (base/number_text.h gives the
// shortest form they share).
#pragma once

#include <string>

#include "base/number_text.h"

namespace ostrel::render {

using ostrel::AppendShortestNumber;

// The text writers' form: integral numbers within the signed 64-bit range as
// plain decimal digits, every other number as AppendShortestNumber.
void AppendScalarNumber(std::string& out, double number);

}  // namespace ostrel::render
