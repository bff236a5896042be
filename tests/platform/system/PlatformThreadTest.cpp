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

// Where the system grants real-time scheduling, the thread runs FIFO at the moderate priority,
// and a later request for the top of the range (a priority level on a thread that is already
// real-time) stays under the same ceiling.
TEST(PlatformThreadTest, AGrantedRequestRunsFifoBelowTheKernelsThreads) {
  int err = -1;
  platform::SchedulingRange granted, raised;
  std::thread worker([&] {
    err = platform::requestRealtimeScheduling(pthread_self());
    platform::getSchedulingRange(pthread_self(), granted);
    platform::setSchedulingPriority(pthread_self(), SCHED_FIFO, granted.highest);
    platform::getSchedulingRange(pthread_self(), raised);
  });
  worker.join();
  if (err != 0) GTEST_SKIP() << "real-time scheduling is not granted here";
  EXPECT_EQ(granted.policy, SCHED_FIFO);
  EXPECT_GE(granted.current, 1);
  EXPECT_LE(granted.current, platform::kModerateRealtimePriority);
  EXPECT_EQ(raised.policy, SCHED_FIFO);
  EXPECT_LE(raised.current, platform::kModerateRealtimePriority);
}

}  // namespace
