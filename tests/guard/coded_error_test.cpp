#include "guard/coded_error.h"

#include <gtest/gtest.h>

namespace ostrel::guard {
namespace {

TEST(CodedError, TextIsTheCausesTextOnly) {
  Error e = NewCoded(code::kUserError, kind::kUserError, Error::New("expected 3 args, got 1"),
                     "supply exactly the path parameters this verb names");
  EXPECT_EQ(e.Text(), "expected 3 args, got 1");
  const CodedError* c = AsCoded(e);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Code(), 5);
  EXPECT_EQ(c->Kind(), "user_error");
  EXPECT_EQ(c->HintText(), "supply exactly the path parameters this verb names");
  EXPECT_EQ(c->Reason(), "");
}

TEST(CodedError, SentinelCauseReachableThroughWrapping) {
  static const Error sentinel = Error::New("argument contains a shell metacharacter");
  Error e = Error::Prefix("verb: ", WithReason(NewCoded(2, kind::kPolicyDenied, Error::Prefix("arg: ", sentinel), ""),
                                               "long reason"));
  EXPECT_TRUE(e.Is(sentinel));
  ASSERT_NE(AsCoded(e), nullptr);
  EXPECT_EQ(AsCoded(e)->Reason(), "long reason");
  EXPECT_EQ(AsCoded(e)->Code(), 2);
}

TEST(CodedError, WithReasonOnAbsentOrPlainError) {
  EXPECT_FALSE(WithReason(Error(), "why"));
  Error plain = Error::New("x");
  EXPECT_TRUE(WithReason(plain, "why").Is(plain));
  EXPECT_EQ(AsCoded(WithReason(plain, "why")), nullptr);
}

TEST(CodedError, SameKindDifferentCodes) {
  Error step = NewCoded(code::kUpstream, kind::kActionFailed, Error::New("step failed"), "");
  Error failWhen = NewCoded(code::kFailWhen, kind::kActionFailed, Error::New("fail-when matched"), "");
  EXPECT_EQ(AsCoded(step)->Code(), 3);
  EXPECT_EQ(AsCoded(failWhen)->Code(), 1);
}

}  // namespace
}  // namespace ostrel::guard
