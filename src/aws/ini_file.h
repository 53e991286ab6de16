// The INI dialect of the AWS shared config and credentials files.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ostrel::aws {

using IniSection = std::map<std::string, std::string>;
// Section title between the brackets, trimmed and with each run of blanks
// made one (e.g. "profile dev") -> keys.
using IniFile = std::map<std::string, IniSection>;

// Comment lines start with '#' or ';' after any blanks. Indented lines
// under an empty value form a nested block (e.g. "s3 =") and are skipped.
// A later section of the same name extends the earlier one; a later key
// replaces the value of an earlier one.
Result<IniFile> ParseIni(std::string_view text);

// A missing file is an empty one; any other read failure is an error.
Result<IniFile> LoadIni(const std::string& path);

}  // namespace ostrel::aws
