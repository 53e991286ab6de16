// What a page of a listing says about the items after it.
#include "engine/listing_more.h"

#include <gtest/gtest.h>

namespace ostrel::engine {
namespace {

TEST(ListingMore, LinkNextOrATotalAboveTheItemsSoFar) {
  struct Case {
    const char* what;
    http::Headers headers;
    uint64_t so_far;
    std::optional<std::string> want;
  };
  const std::string kNext = "Link rel=\"next\"";
  const Case cases[] = {
      {"nothing said", {}, 5, std::nullopt},
      {"next", {{"Link", R"(<https://h/items?page=2>; rel="next")"}}, 5, kNext},
      {"next among others, any case", {{"link", R"(<https://h/a,b?page=9>; rel="last", <https://h/?page=2>; REL=Next)"}}, 5,
       kNext},
      {"one of several types", {{"Link", R"(<https://h/?page=2>; title="a, b; c"; rel="prefetch next")"}}, 5, kNext},
      {"in a second field", {{"Link", R"(<https://h/?page=1>; rel="prev")"}, {"Link", R"(</?page=3>; rel=next)"}}, 5,
       kNext},
      {"only prev and last", {{"Link", R"(<https://h/?page=1>; rel="prev", <https://h/?page=1>; rel="last")"}}, 5,
       std::nullopt},
      {"next inside the target is not a relation", {{"Link", R"(<https://h/?rel=next>; rel="last")"}}, 5,
       std::nullopt},
      {"nextpage is not next", {{"Link", R"(<https://h/?page=2>; rel="nextpage")"}}, 5, std::nullopt},
      {"total above", {{"X-Total-Count", "120"}}, 50, "X-Total-Count: 120, 50 item(s) so far"},
      {"total reached", {{"X-Total-Count", "120"}}, 120, std::nullopt},
      {"total below", {{"x-total-count", " 12 "}}, 50, std::nullopt},
      {"the other spelling", {{"X-Total", "7"}}, 3, "X-Total: 7, 3 item(s) so far"},
      {"a total that is no count", {{"X-Total-Count", "lots"}}, 3, std::nullopt},
      {"a negative total", {{"X-Total-Count", "-1"}}, 3, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(MoreToCome(c.headers, c.so_far), c.want) << c.what;
}

}  // namespace
}  // namespace ostrel::engine
