// Reading a whole file into memory, with errors that name the path.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace ostrel {

// "OP PATH: reason", the reason being strerror(err).
std::unexpected<Error> OsError(std::string_view op, std::string_view path, int err);

// "open PATH: reason" when the file cannot be opened, "read PATH: reason"
// when reading fails (a directory opens but cannot be read).
Result<std::string> ReadFile(const std::string& path);

}  // namespace ostrel
