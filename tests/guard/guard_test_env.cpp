#include "guard_test_env.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "support/isolated_env.h"

namespace ostrel::guard::testenv {
namespace {

const bool kIsolated = test::RegisterIsolatedEnvironment();

}  // namespace

const std::string& Home() { return test::IsolatedHome(); }

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Keys(const std::string& line) {
  std::vector<std::string> keys;
  auto parsed = nlohmann::ordered_json::parse(line, nullptr, false);
  if (!parsed.is_object()) return keys;
  for (auto it = parsed.begin(); it != parsed.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace ostrel::guard::testenv
