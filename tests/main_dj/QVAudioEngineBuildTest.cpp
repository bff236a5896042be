#include "main_dj/engine/QVAudioEngineBuild.h"

#include <gtest/gtest.h>

#include <memory>

#include "dsp/mixer/CQVMixer.h"
#include "dsp/mixer/CQVMixerChannel.h"
#include "dsp/players/QVSamplerPlayer.h"
#include "main_dj/engine/QVAudioEngine.h"
#include "tests/support/TempDir.h"

namespace {

QVString folderOf(TempDir const& dir) { return QVString::fromUtf8(dir.path().string()); }

// The engine comes over whole, with the mixer set up as start-up uses it, and only once; the
// main thread's teardown then leaves nothing listed.
TEST(QVAudioEngineBuild, HandsTheWholeEngineOverOnce) {
  TempDir dir;
  QVAudioEngineBuild build(folderOf(dir), nullptr);
  std::unique_ptr<QVAudioEngine> engine = build.take();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->mixer().channelCount(), 3 + QVAudioEngine::kSamplers);
  EXPECT_EQ(MixerChannelsCount(), 4);
  EXPECT_EQ(QVSamplerPlayer::getTotalSamplers(), QVAudioEngine::kSamplers);
  EXPECT_EQ(build.take(), nullptr);
  engine.reset();
  EXPECT_EQ(MixerChannelsCount(), -1);
  EXPECT_EQ(QVSamplerPlayer::getTotalSamplers(), 0);
}

// A start refused before it took the engine still ends every deck thread and registration.
TEST(QVAudioEngineBuild, AnEngineNeverTakenIsTornDownWithTheBuild) {
  TempDir dir;
  { QVAudioEngineBuild build(folderOf(dir), nullptr); }
  EXPECT_EQ(MixerChannelsCount(), -1);
  EXPECT_EQ(QVSamplerPlayer::getTotalSamplers(), 0);
}

}  // namespace
