/*
 * Counts destructor runs to see when a retired object is really freed. The epoch is reached
 * through static calls and shared by the tests, so each test that starts a device also stops it.
 */
#include "common/QVAudioRetireList.h"

#include <gtest/gtest.h>

#include "common/QVAudioEpoch.h"

namespace {

struct Tracked {
  explicit Tracked(int& c) : counter(c) {}
  ~Tracked() { ++counter; }
  int& counter;
};

TEST(QVAudioRetireListTest, FreesOnlyAfterTwoMoreCallbacksWhileADeviceRuns) {
  QVAudioRetireList list;
  int freed = 0;
  QVAudioEpoch::deviceStarted();
  list.retire(new Tracked(freed));
  EXPECT_EQ(list.collect(), 0u);
  QVAudioEpoch::callbackEnded();  // the callback that may have read the old pointer ends
  EXPECT_EQ(list.collect(), 0u);
  EXPECT_EQ(freed, 0);
  QVAudioEpoch::callbackEnded();
  EXPECT_EQ(list.collect(), 1u);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(list.pending(), 0u);
  QVAudioEpoch::deviceStopped();
}

TEST(QVAudioRetireListTest, FreesAtOnceWithoutARunningDevice) {
  QVAudioRetireList list;
  int freed = 0;
  // A device left running would make retire() hold the object back.
  ASSERT_FALSE(QVAudioEpoch::deviceRunning());
  list.retire(new Tracked(freed));
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(list.pending(), 0u);
}

TEST(QVAudioRetireListTest, StoppingTheDeviceReleasesWhatWaits) {
  QVAudioRetireList list;
  int freed = 0;
  QVAudioEpoch::deviceStarted();
  list.retire(new Tracked(freed));
  list.retire(new Tracked(freed));
  EXPECT_EQ(list.pending(), 2u);
  QVAudioEpoch::deviceStopped();
  // The stop alone leaves both objects to this call, which frees them without a further callback.
  EXPECT_EQ(list.collect(), 2u);
  EXPECT_EQ(freed, 2);
}

}  // namespace
