// One command-line flag derived from an API description input (a query
// parameter, a top-level body property or a form field).
#pragma once

#include <string>
#include <vector>

namespace ostrel::openapi {
struct Schema;
}

namespace ostrel::engine {

struct fieldFlag {
  std::string Name;   // exactly as in the description: the flag is --Name
  std::string Type;   // string, number, integer, boolean, array, file
  std::string Items;  // element type of an array flag, else empty
  bool Required = false;
  std::string Desc;
  // The schema marks the value secret (format password or writeOnly): it is
  // sent, but shown as "<redacted>" in dry runs and the audit log.
  bool secret = false;
  // The schema it was read from, in the description its leaf keeps alive,
  // for those who present the input (its enum, default and format); nullptr
  // when there is none. Not part of the flag's value.
  const openapi::Schema* schema = nullptr;
  bool operator==(const fieldFlag& o) const {
    return Name == o.Name && Type == o.Type && Items == o.Items && Required == o.Required && Desc == o.Desc &&
           secret == o.secret;
  }
};

// "<owner> <repo> <index>"; empty for no names.
std::string argsUsage(const std::vector<std::string>& names);

}  // namespace ostrel::engine
