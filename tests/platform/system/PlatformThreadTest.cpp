#include "platform/system/PlatformThread.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace {

TEST(PlatformThreadTest, RealtimePriorityIsModerateAndWithinWhatIsGranted) {
  struct Case {
    int policyHighest;
    long rtprioLimit;
    int expected;
  } const cases[] = {
      {99, -1, 70},  // unlimited (root, or a limits.conf without rtprio): still never 99
      {99, 95, 70},  {99, 20, 20},  // rtkit's usual grant
      {99, 0, 70},   // no grant: only a privileged caller gets anything, and then 70
      {50, -1, 50},  {99, 1, 1},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(platform::moderateRealtimePriority(c.policyHighest, c.rtprioLimit), c.expected)
        << c.policyHighest << " " << c.rtprioLimit;
  }
}

// Where the system grants real-time scheduling, the thread runs FIFO at the moderate priority.
TEST(PlatformThreadTest, AGrantedRequestRunsFifoBelowTheKernelsThreads) {
  int err = -1;
  platform::SchedulingRange range;
  std::thread worker([&] {
    err = platform::requestRealtimeScheduling(pthread_self());
    platform::getSchedulingRange(pthread_self(), range);
  });
  worker.join();
  if (err != 0) GTEST_SKIP() << "real-time scheduling is not granted here";
  EXPECT_EQ(range.policy, SCHED_FIFO);
  EXPECT_GE(range.current, 1);
  EXPECT_LE(range.current, platform::kModerateRealtimePriority);
}

}  // namespace
