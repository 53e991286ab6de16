// A verb whose action throws (memory running out, a container asked to grow
// past its largest size) ends as an internal error with its audit line,
// never by terminate.
#include "guard/contain.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "guard/coded_error.h"
#include "guard/verb.h"
#include "guard_test_env.h"
#include "support/temp_dir.h"

namespace ostrel::guard {
namespace {

struct ThrowCase {
  const char* name;
  std::function<void()> raise;
  std::string text;
};
void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ThrowCase>& Cases() {
  static const std::vector<ThrowCase> cases = {
      {"BadAlloc", [] { throw std::bad_alloc(); }, "out of memory while running the verb"},
      {"LengthErrorFromAContainer",
       [] {
         std::vector<int> v;
         v.reserve(v.max_size() + 1);
       },
       "out of memory while running the verb (vector::reserve)"},
      {"OtherStandardException", [] { throw std::runtime_error("boom"); },
       "internal failure while running the verb: boom"},
      {"NotAnException", [] { throw 42; }, "internal failure while running the verb: an unknown exception"},
  };
  return cases;
}

class Contain : public ::testing::TestWithParam<ThrowCase> {
 protected:
  VerbSpec Spec() {
    VerbSpec spec;
    spec.name = "shop.item.list";
    spec.action = [this](const Context&) -> Status {
      ++runs_;
      GetParam().raise();
      return {};
    };
    return spec;
  }
  static void ExpectInternal(const Status& got, const std::string& text) {
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), text);
    const CodedError* coded = AsCoded(got.error());
    ASSERT_NE(coded, nullptr);
    EXPECT_EQ(coded->Code(), code::kInternal);
    EXPECT_EQ(coded->Kind(), kind::kInternal);
  }

  test::TempDir dir_;
  int runs_ = 0;
};

TEST_P(Contain, BecomesAnInternalErrorWithItsAuditLine) {
  WriterOptions options;
  options.path = dir_.Join("audit.jsonl");
  MapEnvironment env({{"HOME", testenv::Home()}});
  options.env = &env;
  Writer writer(options);
  Status got = Wrap(&writer, {"ostrel-kdl-write", "ops", "shop", "item", "list"}, Spec())(Context::Background());
  EXPECT_EQ(runs_, 1);
  ExpectInternal(got, GetParam().text);

  auto lines = testenv::ReadLines(writer.Path());
  ASSERT_EQ(lines.size(), 1u);
  auto line = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(line["decision"], "accept");
  EXPECT_EQ(line["verb"], "shop.item.list");
  EXPECT_EQ(line["exit_code"], 1);
  EXPECT_EQ(line["error"], GetParam().text);
}

TEST_P(Contain, WithoutAWriterTheThrowIsContainedAlike) {
  ExpectInternal(Wrap(nullptr, {"ostrel-kdl-write", "ops", "shop", "item", "list"}, Spec())(Context::Background()),
                 GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Guard, Contain, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ostrel::guard
