#include "main_dj/QVAudioEngine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "codecs/QVAudioBroadcast.h"
#include "common/RealtimeCheck.h"
#include "dsp/live/CLiveInputSource.h"
#include "dsp/mixer/CQVMixer.h"
#include "dsp/mixer/CQVMixerChannel.h"
#include "dsp/players/QVPreviewPlayer.h"
#include "dsp/players/QVSamplerPlayer.h"
#include "soundio/CADevices.h"
#include "soundio/QVAudioIO.h"
#include "soundio/QVAudioMultiOutput.h"
#include "tests/soundio/NullDeviceFixture.h"
#include "tests/support/EngineSounds.h"
#include "tests/support/JackServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TimecodeDecoderDouble.h"

namespace {

using namespace enginesounds;

constexpr float kSamplerAmplitude = 0.05f;
constexpr double kSamplerHz = 110.0;
constexpr float kPreviewAmplitude = 0.25f;
constexpr double kPreviewHz = 440.0;

// Counts what the recording tap was handed; the engine's own tap runs too (chained by hand).
struct TapCounter {
  QVAudioEngine* engine = nullptr;
  std::atomic<long> frames{0};
  static int call(float* samples, int count, int channels, void* user) {
    auto* self = static_cast<TapCounter*>(user);
    self->frames.fetch_add(count, std::memory_order_relaxed);
    return audioVideoRecCallback(samples, count, channels, self->engine);
  }
};

class QVAudioEngineTest : public NullDeviceFixture {
 protected:
  void SetUp() override {
    timecodedouble::reset();  // the live inputs' decoders: the stand-in until the real ones exist
    previewPath = dir.file("preview.wav");
    ASSERT_TRUE(writeWav(previewPath, 20 * kRate, [](int f) { return tone(f, kPreviewHz, kPreviewAmplitude); }));
    for (int f = 0; f < kRate; ++f)
      for (int c = 0; c < 2; ++c) samplerSound.push_back(tone(f, kSamplerHz, kSamplerAmplitude));
  }

  // What the application's preference replay and the user would do before the music starts:
  // master, decks and samplers on one stereo pair (the fully internal mode), the headphones on
  // the second pair, the limiter on, the master recorded; a sampler looping and a track in
  // the pre-listen player.
  void startPlaying(QVAudioEngine& engine, int headphonesRoute) {
    QVAudioMultiOutput& out = engine.output();
    out.updateRoutingForOutputDeck(0, 1);
    out.updateRoutingForOutputDeck(1, 1);
    out.updateRoutingForOutputSamplerMic(1);
    out.updateRoutingForOutputHeadphones(headphonesRoute);
    out.setLimiter(true);
    tap.engine = &engine;
    out.setAudioRecordingCallback(&TapCounter::call, &tap);
    recordingPath = dir.file("master.wav");
    ASSERT_TRUE(out.startRecording(recordingPath.c_str()));

    QVSamplerPlayer& sampler = engine.sampler(0);
    ASSERT_EQ(sampler.Open(samplerSound.data(), static_cast<int>(samplerSound.size() / 2)), 1);
    sampler.SetLooping(1);
    sampler.SetPlaying(1);
    ASSERT_EQ(engine.preview().OpenFileName(QVString::fromUtf8(previewPath)), 1);
    engine.preview().SetPlaying(1);
  }

  TempDir dir;
  std::string previewPath, recordingPath;
  std::vector<float> samplerSound;  // one second, interleaved stereo: loops seamlessly
  TapCounter tap;
};

TEST_F(QVAudioEngineTest, MixerIsSetUpAsTheApplicationUsesIt) {
  QVAudioEngine engine(QVString::fromUtf8(dir.path().string()), nullptr);
  CQVMixer& m = engine.mixer();
  EXPECT_EQ(m.channelCount(), 3 + QVAudioEngine::kSamplers);
  EXPECT_EQ(MixerChannelsCount(), 4) << "deck A, deck B, microphone and master strips";
  EXPECT_EQ(engine.deckStrip(0).kind(), CQVMixerChannel::kFullStrip);
  EXPECT_EQ(engine.microphoneStrip().kind(), CQVMixerChannel::kFullStrip);
  EXPECT_EQ(engine.masterEffectsStrip().kind(), CQVMixerChannel::kPlainStrip);
  EXPECT_EQ(engine.masterEffectsStrip().GetLength(), -1) << "the master strip wraps no source";
  EXPECT_EQ(QVSamplerPlayer::getTotalSamplers(), QVAudioEngine::kSamplers);
  // Decks on the crossfader's two sides, both at full fader; the pre-listen player and the
  // samplers heard in the headphones.
  // The knob starts at 63, where both decks are a little over 1 dB down.
  for (int deck : {0, 1}) {
    EXPECT_GT(m.crossfaderLevelOf(deck), 0.85f) << deck;
    EXPECT_LT(m.crossfaderLevelOf(deck), 0.9f) << deck;
  }
  m.SetCrossfaderPosition(0);
  EXPECT_EQ(m.crossfaderLevelOf(0), 1.0f);
  EXPECT_EQ(m.crossfaderLevelOf(1), 0.0f);
  EXPECT_EQ(m.cueLevelOf(QVAudioEngine::kPreviewChannel), 1.0f);
  EXPECT_EQ(m.crossfaderLevelOf(QVAudioEngine::kPreviewChannel), 1.0f) << "not on the crossfader";
  for (int i = 0; i < QVAudioEngine::kSamplers; ++i)
    EXPECT_NEAR(m.cueLevelOf(QVAudioEngine::kFirstSamplerChannel + i), 0.909f, 0.001f) << i;
}

TEST_F(QVAudioEngineTest, TeardownLeavesNothingListed) {
  { QVAudioEngine engine(QVString::fromUtf8(dir.path().string()), nullptr); }
  EXPECT_EQ(MixerChannelsCount(), -1);
  EXPECT_EQ(QVSamplerPlayer::getTotalSamplers(), 0);
}

// The engine plays for real on the paced null device, a sound card's stand-in that keeps
// time: a sampler loops on the master, the pre-listen player plays in the headphones, the
// master is recorded, and the audio thread neither allocates nor locks.
TEST_F(QVAudioEngineTest, PlaysOnThePacedNullDevice) {
  auto device = stepped(44100, 256);
  device.paced = true;
  device.outputChannels = 4;
  device.captureFrames = 8 * kRate;
  useDevices({device});
  QVAudioEngine engine(QVString::fromUtf8(dir.path().string()), nullptr);
  testing::internal::CaptureStdout();
  engine.output().updateAudioDevices(0, -1, 256, nullptr, 0);
  std::string const opened = testing::internal::GetCapturedStdout();
  ASSERT_NE(engine.output().device(), nullptr) << opened;
  startPlaying(engine, 2);
  rtcheck::resetViolations();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  uint64_t const violations = rtcheck::violationCount();
  char const* lastViolation = rtcheck::lastViolation();
  long const tapFrames = tap.frames.load();
  engine.output().stopRecording();
  std::vector<float> const out = platform::NullAudioBackend::instance().capturedOutput();
  EXPECT_EQ(violations, 0u) << lastViolation;

  // The last four seconds: the sampler on the master pair, the pre-listen track only in the
  // headphones, where the samplers are heard too at their cue fader.
  ASSERT_GE(out.size(), size_t(4 * 4 * kRate));
  long const from = long(out.size() / 4) - 4 * kRate;
  EXPECT_NEAR(toneAmplitude(out, 4, 0, from, 4 * kRate, kSamplerHz), kSamplerAmplitude, 0.005);
  EXPECT_NEAR(toneAmplitude(out, 4, 1, from, 4 * kRate, kSamplerHz), kSamplerAmplitude, 0.005);
  EXPECT_LT(toneAmplitude(out, 4, 0, from, 4 * kRate, kPreviewHz), 0.001);
  EXPECT_NEAR(toneAmplitude(out, 4, 2, from, 4 * kRate, kPreviewHz), kPreviewAmplitude, 0.01);
  EXPECT_NEAR(toneAmplitude(out, 4, 3, from, 4 * kRate, kSamplerHz), kSamplerAmplitude * 0.909, 0.005);

  // The master recording: a valid 16-bit stereo file of about the time it ran, and the tap
  // heard the same master bus.
  std::vector<float> recorded;
  TDSPAudioFormat format;
  ASSERT_TRUE(readWav16(recordingPath, recorded, format));
  EXPECT_EQ(format.sampleRate, kRate);
  double const seconds = double(recorded.size() / 2) / kRate;
  EXPECT_GT(seconds, 4.5);
  EXPECT_LT(seconds, 5.5);
  EXPECT_NEAR(double(tapFrames) / kRate, seconds, 0.1);
  long const recordedFrames = long(recorded.size() / 2);
  EXPECT_NEAR(toneAmplitude(recorded, 2, 0, recordedFrames - 2 * kRate, 2 * kRate, kSamplerHz), kSamplerAmplitude,
              0.005);
}

}  // namespace
