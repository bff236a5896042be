#include "common/LoadedLibraries.h"

#include <gtest/gtest.h>

#include "common/CurlCalls.h"

namespace {

struct Pair {
  int a, b;
};
Pair makePair(int a, int b) { return {a, b}; }

}  // namespace

TEST(LoadedLibrariesTest, AMissingLibraryOrEntryPointIsRefusedWithItsReason) {
  LoadedLibraries missing;
  EXPECT_FALSE(missing.open({"libvelmorant-none.so.0"}));
  EXPECT_NE(missing.reason().find("libvelmorant-none.so.0"), std::string::npos) << missing.reason();

  LoadedLibraries libc;
  ASSERT_TRUE(libc.open({"libc.so.6"})) << libc.reason();
  EXPECT_NE(libc.find("strlen"), nullptr);
  EXPECT_EQ(libc.find("velmorant_no_such_function"), nullptr);
  EXPECT_NE(libc.reason().find("velmorant_no_such_function"), std::string::npos) << libc.reason();
}

// Where the library could not be loaded, every stand-in answers as a failing call does, so
// that no caller mistakes it for success: null handles, the failure code, nothing done.
TEST(LoadedLibrariesTest, StandInsAnswerWithFailures) {
  EXPECT_EQ((UnavailableCall<decltype(&::curl_easy_init), CURLE_FAILED_INIT>::call()), nullptr);
  EXPECT_EQ((UnavailableCall<decltype(&::curl_easy_perform), CURLE_FAILED_INIT>::call(nullptr)), CURLE_FAILED_INIT);
  EXPECT_EQ((UnavailableCall<decltype(&::curl_easy_setopt), CURLE_FAILED_INIT>::call(nullptr, CURLOPT_URL, "x")),
            CURLE_FAILED_INIT);
  EXPECT_NE((UnavailableCall<decltype(&::curl_multi_perform), CURLE_FAILED_INIT>::call(nullptr, nullptr)), CURLM_OK);
  UnavailableCall<decltype(&::curl_slist_free_all), CURLE_FAILED_INIT>::call(nullptr);
  EXPECT_EQ((UnavailableCall<int (*)(), -38>::call()), -38);
  Pair const pair = UnavailableCall<decltype(&makePair), -38>::call(1, 2);
  EXPECT_EQ(pair.a, 0);
  EXPECT_EQ(pair.b, 0);
}
