/*
 * Checks that flush-to-zero holds for the thread that sets it: half of FLT_MIN is zero on the
 * worker and stays above zero on the main thread.
 */
#include "platform/system/PlatformDenormals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <thread>

namespace {

TEST(PlatformDenormalsTest, FlushesDenormalResultsToZeroOnTheCallingThreadOnly) {
  std::thread audio([] {
    if (!platform::setFlushDenormalsToZero()) GTEST_SKIP() << "no flush-to-zero on this processor";
    EXPECT_TRUE(platform::flushDenormalsToZeroIsSet());
    // volatile keeps the multiplication at run time, where the thread's floating-point mode
    // applies.
    volatile float tiny = FLT_MIN;
    volatile float half = tiny * 0.5f;
    EXPECT_EQ(half, 0.0f);
  });
  audio.join();
  volatile float tiny = FLT_MIN;
  volatile float half = tiny * 0.5f;
  EXPECT_GT(half, 0.0f) << "other threads keep gradual underflow";
}

}  // namespace
