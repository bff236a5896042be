#include "dsp/mixer/QVAudioSignalSource.h"

#include <gtest/gtest.h>

#include "tests/dsp/mixer/FakeMixerSource.h"

namespace {

// Only the pre-listen player keeps mix points; every other source answers "no mix-in
// offset, no mix-out point" whatever it was told.
TEST(QVAudioSignalSourceTest, MixPointDefaultsIgnoreWhatWasSet) {
  FakeMixerSource source(0, 0.0f, 0.0f);
  QVAudioSignalSource& s = source;
  s.SetMixInPoint(0.25);
  s.SetMixOutPoint(0.75);
  s.SetMixInPointFrames(4410);
  s.SetMixOutPointFrames(88200);
  EXPECT_EQ(s.GetMixInPoint(), 0.0);
  EXPECT_EQ(s.GetMixOutPoint(), -1.0);
  EXPECT_EQ(s.GetMixInPointFrames(), 0);
  EXPECT_EQ(s.GetMixOutPointFrames(), -1);
}

}  // namespace
