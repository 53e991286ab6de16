// Providers, the registry merge and first-non-empty chain resolution.
#include "policy/value_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "support/temp_dir.h"

namespace ostrel::policy {
namespace {

class ValueSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own directory: CTest runs tests of this fixture in parallel processes.
    temp_ = std::make_unique<test::TempDir>();
    dir_ = temp_->path();
  }
  void TearDown() override { temp_.reset(); }

  std::string WriteFile(const std::string& name, const std::string& content) {
    auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  std::string Missing() const { return (dir_ / "missing.txt").string(); }

  Result<std::string> First(const std::vector<Source>& sources, const ProviderRegistry& extra = {}) {
    return ResolveFirst(Context::Background(), Merge(extra, env_), sources);
  }

  MapEnvironment env_{{{"OSTREL_VS_EMPTY", ""}, {"OSTREL_VS_SET", "from-env"}}};
  std::unique_ptr<test::TempDir> temp_;
  std::filesystem::path dir_;
};

TEST_F(ValueSourceTest, BuiltinProviders) {
  auto registry = Builtins(env_);
  auto ctx = Context::Background();
  EXPECT_EQ(Resolve(ctx, registry, "literal", " as is "), " as is ");
  EXPECT_EQ(Resolve(ctx, registry, "env", "OSTREL_VS_SET"), "from-env");
  EXPECT_EQ(Resolve(ctx, registry, "env", "OSTREL_VS_EMPTY"), "") << "set to empty still counts as set";
  auto unset = Resolve(ctx, registry, "env", "OSTREL_VS_UNSET");
  ASSERT_FALSE(unset);
  EXPECT_EQ(unset.error().Text(), "env var \"OSTREL_VS_UNSET\" is not set");
  EXPECT_EQ(Resolve(ctx, registry, "file", WriteFile("token", " \t tok-123\n\n")), "tok-123");
  EXPECT_EQ(Resolve(ctx, registry, "file", WriteFile("inner", "a b\nc\n")), "a b\nc") << "inner white space stays";
  EXPECT_FALSE(Resolve(ctx, registry, "file", Missing()));
  auto directory = Resolve(ctx, registry, "file", dir_.string());
  ASSERT_FALSE(directory) << "a directory is an error, not an empty value";
  EXPECT_EQ(directory.error().Text(), "open " + dir_.string() + ": a directory, not a regular file");
  // A FIFO with no writer would block the reader for ever.
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto blocked = Resolve(ctx, registry, "file", fifo);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().Text(), "open " + fifo + ": a FIFO, not a regular file");
  auto unknown = Resolve(ctx, registry, "vault", "x");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Text(), "no provider registered for \"vault\"");
}

TEST_F(ValueSourceTest, ResolveFirstReportsEveryReasonInOrder) {
  std::string missing = Missing();
  auto file_error = Resolve(Context::Background(), Builtins(env_), "file", missing);
  ASSERT_FALSE(file_error);
  struct Case {
    const char* name;
    std::vector<Source> sources;
    std::string error;
  };
  const Case cases[] = {
      {"no source", {}, "value chain names no source"},
      {"empty env alone",
       {{"env", "OSTREL_VS_EMPTY"}},
       "no value source resolved: env OSTREL_VS_EMPTY: resolved empty"},
      {"unset env then missing file",
       {{"env", "OSTREL_VS_UNSET"}, {"file", missing}},
       "no value source resolved: env OSTREL_VS_UNSET: env var \"OSTREL_VS_UNSET\" is not set; file " + missing + ": " +
           file_error.error().Text()},
      {"unregistered provider",
       {{"vault", "/kv/x"}, {"literal", ""}},
       "no value source resolved: vault /kv/x: no provider registered for \"vault\"; literal : resolved empty"},
      {"whitespace-only file is empty",
       {{"file", WriteFile("blank", " \n\t\n")}},
       "no value source resolved: file " + (dir_ / "blank").string() + ": resolved empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = First(c.sources);
    ASSERT_FALSE(got) << *got;
    EXPECT_EQ(got.error().Text(), c.error);
  }
  EXPECT_NE(file_error.error().Text().find(missing), std::string::npos) << file_error.error().Text();
}

TEST_F(ValueSourceTest, FirstNonEmptyValueWinsAndLaterSourcesAreNotCalled) {
  int later_calls = 0;
  ProviderRegistry extra{{"count", [&](const Context&, const std::string&) -> Result<std::string> {
                            ++later_calls;
                            return "counted";
                          }}};
  EXPECT_EQ(First({{"env", "OSTREL_VS_UNSET"}, {"literal", "x"}, {"count", "a"}}, extra), "x");
  EXPECT_EQ(First({{"env", "OSTREL_VS_EMPTY"}, {"env", "OSTREL_VS_SET"}, {"count", "a"}}, extra), "from-env");
  EXPECT_EQ(later_calls, 0);
  EXPECT_EQ(First({{"env", "OSTREL_VS_EMPTY"}, {"count", "a"}}, extra), "counted");
  EXPECT_EQ(later_calls, 1);
  ValueChain chain{{{"env", "OSTREL_VS_UNSET"}, {"env", "OSTREL_VS_SET"}}};
  EXPECT_EQ(First(SourcesOf(chain)), "from-env") << "a parsed chain resolves in its order";
}

TEST_F(ValueSourceTest, MergeOverlaysCallerProvidersOnBuiltins) {
  ProviderRegistry extra{
      {"env", [](const Context&, const std::string& a) -> Result<std::string> { return "mine:" + a; }},
      {"ssm", [](const Context&, const std::string& a) -> Result<std::string> { return "ssm:" + a; }},
      {"file", Provider{}},  // no function: the built-in stays
  };
  ProviderRegistry merged = Merge(extra, env_);
  auto ctx = Context::Background();
  EXPECT_EQ(Resolve(ctx, merged, "env", "X"), "mine:X");
  EXPECT_EQ(Resolve(ctx, merged, "ssm", "/a"), "ssm:/a");
  EXPECT_EQ(Resolve(ctx, merged, "file", WriteFile("f", "v\n")), "v");
  EXPECT_EQ(Resolve(ctx, merged, "literal", "l"), "l");
  EXPECT_EQ(extra.size(), 3u);
  EXPECT_FALSE(extra.at("file")) << "the caller's registry is left as it is";
  EXPECT_EQ(Merge({}, env_).size(), 3u);
}

TEST_F(ValueSourceTest, ProvidersReceiveTheCallersContext) {
  auto ctx = Context::Background().WithCancel();
  ctx.Cancel();
  ProviderRegistry extra{{"svc", [](const Context& c, const std::string&) -> Result<std::string> {
                            if (c.Cancelled()) return Fail("cancelled");
                            return "ok";
                          }}};
  auto got = ResolveFirst(ctx, Merge(extra, env_), {{"svc", "/p"}});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "no value source resolved: svc /p: cancelled");
  EXPECT_EQ(ResolveFirst(Context::Background(), Merge(extra, env_), {{"svc", "/p"}}), "ok");
}

}  // namespace
}  // namespace ostrel::policy
