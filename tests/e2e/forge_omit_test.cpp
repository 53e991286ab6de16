// The forge surface's `edit repo` omits `archived`: archiving is denied, and
// the broader edit grant must not reach it by a flag or a whole body.
#include <gmock/gmock.h>

#include "forge_harness.h"

namespace ostrel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using ForgeOmit = ForgeE2E;

const std::vector<std::string> kEdit = {"ops", "forgejo", "repo", "edit", "ostrel-acme", "tools"};

std::vector<std::string> EditWith(std::vector<std::string> extra) {
  std::vector<std::string> args = kEdit;
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

TEST_F(ForgeOmit, TheFlagIsGoneAndNothingIsSent) {
  forge_.AddRepo("ostrel-acme", "tools");
  for (const auto& flag : {"--archived", "--archived=true", "--archived=false"}) {
    SCOPED_TRACE(flag);
    auto r = Run(EditWith({flag}));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr("archived"));
  }
  EXPECT_THAT(forge_.Requests(), IsEmpty());
}

struct BodyCase {
  const char* name;
  const char* body;
};

// Each body holds the member, however its key is spelled in JSON.
TEST_F(ForgeOmit, AWholeBodyHoldingTheMemberIsRefusedBeforeAnythingIsSent) {
  forge_.AddRepo("ostrel-acme", "tools");
  const BodyCase cases[] = {
      {"archive", R"({"archived":true,"description":"x"})"},
      {"unarchive", R"({"archived":false})"},
      {"escaped key", R"({"archiv\u0065d":true})"},
      {"null", R"({"archived":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    home_.WriteFile("body.json", c.body);
    for (bool dry : {false, true}) {
      auto args = EditWith({"--body-file", home_.Join("body.json")});
      if (dry) args.push_back("--dry-run");
      auto r = Run(args);
      EXPECT_EQ(r.exit_code, 1) << r.out;
      EXPECT_EQ(r.out, "");
      EXPECT_THAT(r.err, HasSubstr("body member \"archived\" is not settable under `can edit repo` (the grant omits "
                                   "it); nothing was sent"));
    }
  }
  EXPECT_THAT(forge_.Requests(), IsEmpty());
  // Each refusal still leaves its audit line.
  EXPECT_EQ(AuditRecords().size(), 8u);
}

TEST_F(ForgeOmit, OtherMembersStillGoThrough) {
  home_.WriteFile("body.json", R"({"description":"new words"})");
  auto r = Run(EditWith({"--body-file", home_.Join("body.json"), "--dry-run", "--output", "json"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\"description\": \"new words\""));
  r = Run(EditWith({"--description", "flag words", "--dry-run", "--output", "json"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\"description\": \"flag words\""));
}

TEST_F(ForgeOmit, HelpAndDescribeSayTheMemberIsNotSettable) {
  const std::string sentence =
      "Not settable under this grant (omitted): `archived`; a whole body that holds one is refused before it is sent.";
  auto help = Run(EditWith({"--help"}));
  EXPECT_EQ(help.exit_code, 0) << help.err;
  EXPECT_THAT(help.out, HasSubstr(sentence));
  EXPECT_THAT(help.out, Not(HasSubstr("--archived")));
  auto describe = Run({"ops", "forgejo", "describe"});
  EXPECT_EQ(describe.exit_code, 0) << describe.err;
  EXPECT_THAT(describe.out, HasSubstr("Authorized by grant: can edit repo. Not destructive.\n\n" + sentence + "\n"));
}

}  // namespace
}  // namespace ostrel::e2e
