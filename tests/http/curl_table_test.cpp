// The libcurl table: every function found in the library the build names,
// and a library that cannot be opened reported by name rather than crashing.
#include "http/curl_table.h"

#include <gmock/gmock.h>

namespace ostrel::http {
namespace {

using ::testing::StartsWith;

TEST(CurlTable, LoadsEveryFunctionOnce) {
  auto curl = Curl();
  ASSERT_TRUE(curl) << curl.error().Text();
#define OSTREL_CURL_FOUND(name) EXPECT_NE((*curl)->name, nullptr) << #name;
  OSTREL_CURL_FUNCTIONS(OSTREL_CURL_FOUND)
#undef OSTREL_CURL_FOUND
  auto again = Curl();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *curl);
  EXPECT_GE((*curl)->version_info(CURLVERSION_NOW)->version_num, 0x075500u);
}

TEST(CurlTable, MissingLibraryIsAnErrorNamingIt) {
  auto curl = OpenCurlLibrary("libcurl-not-installed.so.4");
  ASSERT_FALSE(curl);
  EXPECT_THAT(curl.error().Text(), StartsWith("cannot load libcurl-not-installed.so.4, which sends HTTP requests: "));
}

// A library that opens but is not libcurl: the first function it lacks is named.
TEST(CurlTable, LibraryWithoutTheFunctionsIsAnError) {
  auto curl = OpenCurlLibrary("libm.so.6");
  ASSERT_FALSE(curl);
  EXPECT_EQ(curl.error().Text(), "libm.so.6 has no curl_global_init");
}

}  // namespace
}  // namespace ostrel::http
