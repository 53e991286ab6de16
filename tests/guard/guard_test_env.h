// Shared by the guard tests: the process environment they run in, and small
// helpers to read audit lines back.
#pragma once

#include <string>
#include <vector>

namespace ostrel::guard::testenv {

// The temporary home of the test program (see support/isolated_env.h).
const std::string& Home();

// The lines of a file, without their newlines.
std::vector<std::string> ReadLines(const std::string& path);

// The top-level member names of a JSON object line, in order.
std::vector<std::string> Keys(const std::string& line);

}  // namespace ostrel::guard::testenv
