// Profile, region, endpoint and credential-chain resolution from injected
// environments and temporary shared files.
#include <gtest/gtest.h>

#include "aws/config.h"
#include "aws/credential_process.h"
#include "aws/ini_file.h"
#include "aws/timestamp.h"
#include "aws_test_env.h"

namespace ostrel::aws {
namespace {

using testing::OptionsWithEnv;
using testing::TempDir;

// Checks the small parsers first (ini text, timestamps, command-line splitting, credential_process
// output) and then the lookups that work on a whole profile. The later tests share one path: write
// shared files into a TempDir, build Options over an injected environment, load the profile and
// resolve a region, endpoint or credentials from it, or let LoadConfig do the whole run. The
// TempDir must outlive the Options, because it owns both the files and the environment they point
// at. Many errors are compared by their full text, so rewording one in the library fails here too.
TEST(IniFile, SectionsCommentsAndNestedBlocks) {
  auto ini = ParseIni(
      "# comment\n"
      "[default]\n"
      "region = eu-west-1\n"
      "s3 =\n"
      "  max_concurrent_requests = 10\n"
      "; another comment\n"
      "[profile   dev]\r\n"
      "aws_access_key_id=AKID\r\n");
  ASSERT_TRUE(ini) << ini.error().Text();
  EXPECT_EQ((*ini)["default"]["region"], "eu-west-1");
  // The indented line belongs to the block opened by the empty s3 value. Read as a plain key, it
  // would leak into the section as if it were a profile setting.
  EXPECT_FALSE((*ini)["default"].contains("max_concurrent_requests"));
  // The header is written with three blanks and its lines end in CR LF, so this lookup shows both
  // that blanks inside a header collapse to one and that the CR stays out of the value.
  EXPECT_EQ((*ini)["profile dev"]["aws_access_key_id"], "AKID");
}

// Each input breaks a different rule: a header needs its closing bracket, a line in a section
// needs an equals sign, and a key needs a section before it.
TEST(IniFile, MalformedLinesAreErrors) {
  EXPECT_FALSE(ParseIni("[default\n"));
  EXPECT_FALSE(ParseIni("[default]\njust words\n"));
  EXPECT_FALSE(ParseIni("key = outside\n"));
}

// Having no shared file is an ordinary setup, so loading one succeeds with no sections instead of
// failing.
TEST(IniFile, MissingFileIsEmpty) {
  TempDir dir;
  auto ini = LoadIni(dir / "absent");
  ASSERT_TRUE(ini);
  EXPECT_TRUE(ini->empty());
}

TEST(Timestamp, AcceptsTheFormsCredentialSourcesWrite) {
  auto base = ParseTimestamp("2026-01-02T03:04:05Z");
  ASSERT_TRUE(base);
  // The fraction is dropped, so .123 gives the same instant as the whole second.
  EXPECT_EQ(ParseTimestamp("2026-01-02T03:04:05.123Z"), base);
  EXPECT_EQ(ParseTimestamp("2026-01-02T03:04:05UTC"), base);
  // 05:04:05 at two hours ahead of UTC is 03:04:05Z, so the offset has to be subtracted to reach
  // the base.
  EXPECT_EQ(ParseTimestamp("2026-01-02T05:04:05+02:00"), base);
  EXPECT_FALSE(ParseTimestamp("2026-01-02 03:04:05"));
  // This differs from the accepted forms just by its missing zone. Without one the text names no
  // single instant, so it is refused instead of being taken as UTC or local time.
  EXPECT_FALSE(ParseTimestamp("2026-01-02T03:04:05"));
  // Far beyond what the clock can count either way: clamped, not overflowed.
  auto far = ParseTimestamp("9999-12-31T23:59:59Z");
  ASSERT_TRUE(far);
  EXPECT_GT(*far, *base);
  auto ancient = ParseTimestamp("0001-01-01T00:00:00Z");
  ASSERT_TRUE(ancient);
  EXPECT_LT(*ancient, *base);
}

// Quotes join with the text around them: mix'ed 'q"uo"tes is built from "mix", "ed ", "q", "uo"
// and "tes" into the one word "mixed quotes". A pair of quotes with nothing inside still makes a
// word, while a line of blanks is an error, as it names no program to run.
TEST(SplitCommandLine, FollowsShellWordRules) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  } cases[] = {
      {"helper --profile dev", {"helper", "--profile", "dev"}},
      {"  spaced\t  out  ", {"spaced", "out"}},
      {"'/opt/my tools/helper' arg", {"/opt/my tools/helper", "arg"}},
      {"\"a \\\"quoted\\\" word\" b", {"a \"quoted\" word", "b"}},
      {"\"keep \\n as is\"", {"keep \\n as is"}},
      {"one\\ word", {"one word"}},
      {"mix'ed 'q\"uo\"tes", {"mixed quotes"}},
      {"''", {""}},
  };
  for (const auto& c : cases) {
    auto got = SplitCommandLine(c.line);
    ASSERT_TRUE(got) << c.line;
    EXPECT_EQ(*got, c.words) << c.line;
  }
  EXPECT_FALSE(SplitCommandLine("'unterminated"));
  EXPECT_FALSE(SplitCommandLine("\"unterminated"));
  EXPECT_FALSE(SplitCommandLine("   "));
}

TEST(ProcessCredentials, ParsesAndRefusesBadOutput) {
  // A fixed time keeps expiry independent of the clock: the good output runs out one hour later,
  // the expired one ran out a single second earlier.
  auto now = *ParseTimestamp("2026-06-01T00:00:00Z");
  auto ok = ParseProcessCredentials(
      R"({"Version":1,"AccessKeyId":"AKID","SecretAccessKey":"SECRET","SessionToken":"TOKEN","Expiration":"2026-06-01T01:00:00Z"})",
      now);
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_EQ(ok->SessionToken, "TOKEN");
  ASSERT_TRUE(ok->Expires);

  struct Bad {
    std::string output, message;
  } bad[] = {
      {R"({"Version":1,"AccessKeyId":"AKID","SecretAccessKey":"SECRET","Expiration":"2026-05-31T23:59:59Z"})",
       "returned expired credentials"},
      {R"({"Version":2,"AccessKeyId":"AKID","SecretAccessKey":"SECRET"})", "unsupported Version"},
      {R"({"Version":1,"AccessKeyId":"AKID"})", "no SecretAccessKey"},
      {R"(not json SECRET)", "not a JSON object"},
  };
  for (const auto& b : bad) {
    auto got = ParseProcessCredentials(b.output, now);
    ASSERT_FALSE(got) << b.output;
    EXPECT_NE(got.error().Text().find(b.message), std::string::npos) << got.error().Text();
    // A helper's output can hold secrets, so no error may quote it. The search is case-sensitive,
    // so the field name SecretAccessKey in a message does not trip it.
    EXPECT_EQ(got.error().Text().find("SECRET"), std::string::npos) << got.error().Text();
  }
}

TEST(ProcessCredentials, RunsWithoutAShellAndBoundsTheRun) {
  TempDir dir;
  // A path with a blank proves the command is split with quotes, not by a shell.
  std::string helper = dir.Write("my tools/helper.sh",
                                 "#!/bin/sh\n"
                                 "[ \"$1\" = \"two words\" ] || exit 3\n"
                                 "printf '{\"Version\":1,\"AccessKeyId\":\"AKID\",\"SecretAccessKey\":\"S\"}'\n",
                                 true);
  auto ctx = Context::Background();
  // The script exits with 3 unless its first argument is both words together, so success shows
  // that the quoted argument arrived as one.
  auto ok = RunCredentialProcess(ctx, "'" + helper + "' \"two words\"", std::chrono::seconds(10));
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_EQ(ok->AccessKeyId, "AKID");

  auto failed = RunCredentialProcess(ctx, "'" + helper + "' other", std::chrono::seconds(10));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "credential_process: exit status 3");

  auto missing = RunCredentialProcess(ctx, dir / "nope", std::chrono::seconds(10));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().Text().find("No such file"), std::string::npos) << missing.error().Text();

  // With exec, sleep takes the place of the shell, so stopping the one started process leaves no
  // child behind that still holds its output open.
  std::string slow = dir.Write("slow.sh", "#!/bin/sh\nexec sleep 30\n", true);
  auto start = std::chrono::steady_clock::now();
  auto timed_out = RunCredentialProcess(ctx.WithTimeout(std::chrono::milliseconds(200)), slow, std::chrono::seconds(10));
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().Text(), "credential_process: timed out");
  // The context's 200 ms must win over the 10 s limit passed beside it. Five seconds leaves room
  // for a slow machine but is still shorter than that limit and the 30 s sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Region, EnvironmentThenProfile) {
  TempDir home;
  home.Write("aws-config", "[default]\nregion = eu-central-1\n");
  struct Case {
    std::map<std::string, std::string> env;
    std::string region;
  } cases[] = {
      {{{"AWS_REGION", "us-west-2"}, {"AWS_DEFAULT_REGION", "ap-south-1"}}, "us-west-2"},
      {{{"AWS_DEFAULT_REGION", "ap-south-1"}}, "ap-south-1"},
      {{{"AWS_REGION", ""}}, "eu-central-1"},  // empty counts as unset
      {{}, "eu-central-1"},
  };
  for (const auto& c : cases) {
    // The case's map is copied, then completed with HOME and the two file paths. The resulting
    // environment is kept in home, so the pointer inside options stays valid after this call.
    auto options = OptionsWithEnv(home, c.env);
    auto profile = LoadProfile(options);
    ASSERT_TRUE(profile);
    auto region = ResolveRegion(options, *profile);
    ASSERT_TRUE(region);
    EXPECT_EQ(*region, c.region);
  }
}

TEST(Region, NoneIsAClearError) {
  TempDir home;
  // Static keys are supplied so that the region is the one thing lacking and the error cannot come
  // from the credentials.
  auto options = OptionsWithEnv(home, {{"AWS_ACCESS_KEY_ID", "AKID"}, {"AWS_SECRET_ACCESS_KEY", "S"}});
  auto config = LoadConfig(Context::Background(), options);
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error().Text(), "no AWS region: set AWS_REGION or region in profile \"default\"");
}

TEST(Endpoint, ServiceVariableThenGlobalThenProfileThenDefault) {
  TempDir home;
  home.Write("aws-config", "[profile dev]\nendpoint_url = http://profile.example\n");
  struct Case {
    std::map<std::string, std::string> env;
    std::string endpoint;
  } cases[] = {
      {{{"AWS_ENDPOINT_URL_SSM", "http://ssm.example"}, {"AWS_ENDPOINT_URL", "http://all.example"}}, "http://ssm.example"},
      {{{"AWS_ENDPOINT_URL", "http://all.example"}}, "http://all.example"},
      {{{"AWS_PROFILE", "dev"}}, "http://profile.example"},
      {{{"AWS_PROFILE", "dev"}, {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "true"}}, "https://ssm.eu-west-3.amazonaws.com"},
      {{}, "https://ssm.eu-west-3.amazonaws.com"},
  };
  for (const auto& c : cases) {
    auto options = OptionsWithEnv(home, c.env);
    auto profile = LoadProfile(options);
    ASSERT_TRUE(profile);
    // With nothing configured, or configured endpoints ignored, the service and region passed here
    // form the default host, ssm.eu-west-3.amazonaws.com.
    EXPECT_EQ(ResolveEndpoint(options, *profile, "ssm", "eu-west-3"), c.endpoint);
  }
}

// A profile asked for by name must exist, or a typing mistake would silently run with other
// settings. The default profile is treated differently: tests here load it from a home without any
// shared files.
TEST(Profile, NamedButAbsentIsAnError) {
  TempDir home;
  auto profile = LoadProfile(OptionsWithEnv(home, {{"AWS_PROFILE", "ghost"}}));
  ASSERT_FALSE(profile);
  EXPECT_EQ(profile.error().Text(), "profile \"ghost\" is not in the shared config or credentials files");
}

// Each source sits in a home with every later source configured too, so the
// case only passes when the earlier one wins.
TEST(CredentialChain, FirstConfiguredSourceWins) {
  TempDir home;
  home.Write("aws-credentials", "[dev]\naws_access_key_id = FROM_CREDENTIALS\naws_secret_access_key = s\n");
  std::string helper = home.Write(
      "helper.sh", "#!/bin/sh\nprintf '{\"Version\":1,\"AccessKeyId\":\"FROM_PROCESS\",\"SecretAccessKey\":\"s\"}'\n", true);
  // The two files name a profile differently: [dev] in the credentials file is [profile dev] here.
  // The helper's path goes in unquoted and is split into words when run, so it must not contain
  // blanks.
  home.Write("aws-config",
             "[profile dev]\naws_access_key_id = FROM_CONFIG\naws_secret_access_key = s\n"
             "[profile proc]\ncredential_process = " + helper + "\n"
             "[profile keys-and-process]\naws_access_key_id = FROM_CONFIG\naws_secret_access_key = s\n"
             "credential_process = " + helper + "\n");
  // In the second case a key ID without its secret does not count as a source, so the chain moves
  // on to the credentials file. The third profile has no section in that file, which lets its
  // config keys compete with its own credential_process.
  struct Case {
    std::map<std::string, std::string> env;
    std::string key_id, source;
  } cases[] = {
      {{{"AWS_PROFILE", "dev"}, {"AWS_ACCESS_KEY_ID", "FROM_ENV"}, {"AWS_SECRET_ACCESS_KEY", "s"}}, "FROM_ENV", "environment"},
      {{{"AWS_PROFILE", "dev"}, {"AWS_ACCESS_KEY_ID", "ONLY_HALF"}}, "FROM_CREDENTIALS", "shared credentials file"},
      {{{"AWS_PROFILE", "keys-and-process"}}, "FROM_CONFIG", "shared config file"},
      {{{"AWS_PROFILE", "proc"}}, "FROM_PROCESS", "credential_process"},
  };
  for (const auto& c : cases) {
    auto options = OptionsWithEnv(home, c.env);
    auto profile = LoadProfile(options);
    ASSERT_TRUE(profile) << profile.error().Text();
    auto creds = ResolveCredentials(Context::Background(), options, *profile);
    ASSERT_TRUE(creds) << creds.error().Text();
    EXPECT_EQ(creds->AccessKeyId, c.key_id);
    EXPECT_EQ(creds->Source, c.source);
  }

  // Without the credentials file, the config file's keys of "dev" show through.
  auto options = OptionsWithEnv(home, {{"AWS_PROFILE", "dev"}});
  // An explicit empty list means no credentials file is read, although the environment still names
  // the one written above.
  options.SharedCredentialsFiles = std::vector<std::string>{};
  auto profile = LoadProfile(options);
  ASSERT_TRUE(profile);
  auto creds = ResolveCredentials(Context::Background(), options, *profile);
  ASSERT_TRUE(creds);
  EXPECT_EQ(creds->AccessKeyId, "FROM_CONFIG");
}

TEST(CredentialChain, NothingConfiguredOrUnsupported) {
  TempDir home;
  home.Write("aws-config", "[profile role]\nrole_arn = arn:aws:iam::1:role/r\nsource_profile = default\n");
  // The region is set in both calls, so the failure has to come from the credentials step.
  auto none = LoadConfig(Context::Background(), OptionsWithEnv(home, {{"AWS_REGION", "us-east-1"}}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(),
            "no AWS credentials: none in the environment, and profile \"default\" has no static keys, "
            "credential_process or SSO settings");
  // A profile that needs an assumed role gets its own message. Reporting plain missing credentials
  // would hide the setting that is to blame.
  auto role = LoadConfig(Context::Background(), OptionsWithEnv(home, {{"AWS_REGION", "us-east-1"}, {"AWS_PROFILE", "role"}}));
  ASSERT_FALSE(role);
  EXPECT_EQ(role.error().Text(), "profile \"role\" uses role_arn (assume role), which is not supported");
}

}  // namespace
}  // namespace ostrel::aws
