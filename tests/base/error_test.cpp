/*
 * Exercises error chains, the Result that carries them and the Context that passes cancellation
 * and deadlines down to its children.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(Error, PrefixKeepsCauseReachableThroughAnyDepth) {
  static const Error sentinel = Error::New("argument refused");
  Error err = Error::Prefix("c: ", Error::Prefix("b: ", Error::Wrap("a: wrapped", sentinel)));
  EXPECT_EQ(err.Text(), "c: b: a: wrapped");
  EXPECT_TRUE(err.Is(sentinel));
  // A second error with the same words is a different one.
  EXPECT_FALSE(err.Is(Error::New("argument refused")));  // identity, not text
  // Unwrap removes one layer, so just "c: " is gone.
  EXPECT_EQ(err.Unwrap().Text(), "b: a: wrapped");
}

TEST(Error, AbsentErrorIsFalseAndHasEmptyText) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Text(), "");
  EXPECT_FALSE(none.Unwrap());
  // An absent error matches nothing, not even itself.
  EXPECT_FALSE(none.Is(none));
}

TEST(Error, ResultCarriesTheFirstError) {
  auto parse = [](int x) -> Result<int> {
    if (x < 0) return Fail("negative");
    return x * 2;
  };
  ASSERT_TRUE(parse(2).has_value());
  EXPECT_EQ(*parse(2), 4);
  ASSERT_FALSE(parse(-1).has_value());
  EXPECT_EQ(parse(-1).error().Text(), "negative");
}

}  // namespace
}  // namespace ostrel

#include "base/context.h"

namespace ostrel {
namespace {

TEST(Context, ChildSeesParentCancelAndEarlierDeadline) {
  Context root = Context::Background();
  EXPECT_FALSE(root.Done());
  Context child = root.WithTimeout(std::chrono::hours(1));
  Context grandchild = child.WithTimeout(std::chrono::hours(2));
  EXPECT_EQ(grandchild.Deadline(), child.Deadline());  // the earlier deadline holds
  // Cancelled after both descendants were made, so the signal has to travel down two levels.
  root.Cancel();
  EXPECT_TRUE(grandchild.Cancelled());
  // A timeout of zero has expired by the time it is asked about.
  Context expired = Context::Background().WithTimeout(std::chrono::nanoseconds(0));
  EXPECT_TRUE(expired.DeadlineExceeded());
}

}  // namespace
}  // namespace ostrel
