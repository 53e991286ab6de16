// The INI dialect of the AWS shared config and credentials files.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ostrel::aws {

using IniSection = std::map<std::string, std::string>;
// Section title as written between the brackets (e.g. "profile dev") -> keys.
using IniFile = std::map<std::string, IniSection>;

// Comments start with '#' or ';' at the beginning of a line. Indented lines
// under an empty value form a nested block (e.g. "s3 =") and are skipped.
// Later keys and sections of the same name extend earlier ones.
Result<IniFile> ParseIni(std::string_view text);

// A missing file is an empty one; any other read failure is an error.
Result<IniFile> LoadIni(const std::string& path);

}  // namespace ostrel::aws
