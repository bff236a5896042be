#include "soundio/CCAoutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/QVAudioEpoch.h"
#include "common/RealtimeCheck.h"
#include "soundio/QVAudioIO.h"
#include "tests/soundio/NullDeviceFixture.h"
#include "tests/support/SineFit.h"
#include "tests/support/LogCapture.h"

namespace {

// What the engine side saw, recorded without allocating (the callbacks run marked as the
// audio thread).
struct EngineProbe {
  static constexpr int kMaxCalls = 4096;
  long long engineFrame = 0;  // next value of the output ramp
  int calls = 0;
  std::array<char, kMaxCalls> kinds{};  // 'i' input, 'o' output
  std::array<int, kMaxCalls> frames{};
  std::array<float, 8> lastInputFrame{};
  int inputChannelsSeen = 0;
  long long inputFrames = 0;

  void note(char kind, int n) {
    if (calls < kMaxCalls) {
      kinds[calls] = kind;
      frames[calls] = n;
    }
    ++calls;
  }
};

// The output ramp rises by this much a frame (a power of two, so the values stay exact), to
// stay within full scale over a long run: the device layer holds samples within it.
constexpr float kRampStep = 1.0f / (1 << 20);

// A captured sample back in engine frames.
double rampFrame(float sample) { return sample / kRampStep; }

int rampOut(float* samples, int frames, int channels, void* object) {
  auto* p = static_cast<EngineProbe*>(object);
  p->note('o', frames);
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c)
      samples[f * channels + c] = static_cast<float>(p->engineFrame) * kRampStep * static_cast<float>(c + 1);
    ++p->engineFrame;
  }
  return 0;
}

int recordIn(float* samples, int frames, int channels, void* object) {
  auto* p = static_cast<EngineProbe*>(object);
  p->note('i', frames);
  p->inputFrames += frames;
  p->inputChannelsSeen = channels;
  for (int c = 0; c < channels && c < 8; ++c) p->lastInputFrame[c] = samples[(frames - 1) * channels + c];
  return 0;
}

// A constant output level, and what the engine side saw of the epoch in its first call.
struct LevelProbe {
  float level = 0.0f;
  int outputCalls = 0;
  bool epochRunningAtFirstCall = false;
};

int levelOut(float* samples, int frames, int channels, void* object) {
  auto* p = static_cast<LevelProbe*>(object);
  if (p->outputCalls++ == 0) p->epochRunningAtFirstCall = QVAudioEpoch::deviceRunning();
  for (int i = 0; i < frames * channels; ++i) samples[i] = p->level;
  return 0;
}

class CCAoutputTest : public NullDeviceFixture {
 protected:
  std::unique_ptr<CCAoutput> open(int device, int input, int frames, EngineProbe& probe, std::string* printed = nullptr) {
    unsigned in = 0, out = 0;
    testing::internal::CaptureStdout();
    auto o = std::make_unique<CCAoutput>(device, input, 44100, in, out, &recordIn, &rampOut, frames, &probe);
    std::string text = testing::internal::GetCapturedStdout();
    if (printed) *printed = text;
    return o;
  }
  platform::NullAudioBackend& null() { return platform::NullAudioBackend::instance(); }
};

TEST_F(CCAoutputTest, OpeningMessagesAtAForeignRate) {
  useDevices({stepped(48000, 512)});
  EngineProbe probe;
  std::string printed;
  auto o = open(0, -1, 512, probe, &printed);
  EXPECT_EQ(printed,
            "kAudioDevicePropertyBufferFrameSize=512 [11ms]\n"
            "error -- can't set the samplerate for OUTPUT (is 48000Hz and should've been 44100Hz)\n"
            "error -- can't set the samplerate for INPUT (is 48000Hz and should've been 44100Hz)\n"
            "\n\nPLAY STARTED\n"
            "kAudioDevicePropertyBufferFrameSize=512\n");
  EXPECT_TRUE(o->isPlaying());
}

// The engine renders exactly 44100 frames per second of device time however long it runs, and
// the input side hands over as many frames per block as the output side renders.
TEST_F(CCAoutputTest, EngineClockKeepsExactly44100FramesASecond) {
  struct Case {
    double rate;
    int frames;
  };
  for (Case c : {Case{48000, 512}, Case{48000, 333}, Case{96000, 128}, Case{32000, 256}, Case{22050, 4096}}) {
    auto d = stepped(c.rate, c.frames);
    d.captureFrames = 0;
    useDevices({d});
    EngineProbe probe;
    auto o = open(0, -1, c.frames, probe);
    long long const blocks = static_cast<long long>(10 * c.rate) / c.frames;  // 10 s
    long long const perBlock = c.frames * 44100LL / static_cast<long long>(c.rate);
    int oddBlocks = 0, unevenBlocks = 0;
    for (long long b = 0; b < blocks; ++b) {
      long long const before = probe.engineFrame, inputBefore = probe.inputFrames;
      null().step(1);
      long long const rendered = probe.engineFrame - before;
      if (rendered != perBlock && rendered != perBlock + 1) ++oddBlocks;
      if (probe.inputFrames - inputBefore != rendered) ++unevenBlocks;
    }
    EXPECT_EQ(oddBlocks, 0) << c.rate << "/" << c.frames;
    EXPECT_EQ(unevenBlocks, 0) << c.rate << "/" << c.frames << ": input frames differ from rendered frames";
    EXPECT_EQ(probe.engineFrame, blocks * c.frames * 44100LL / static_cast<long long>(c.rate))
        << c.rate << "/" << c.frames;
    for (int k = 0; k < probe.calls && k < EngineProbe::kMaxCalls; ++k)
      ASSERT_LE(probe.frames[k], CCAoutput::kEngineChunkFrames) << c.rate << "/" << c.frames;
    o.reset();
    freeScanAudioDevices();
  }
}

// A 10 kHz tone, high enough that a plain interpolation would dull it and leave images
// around it, through the stretch in both directions and over a table of device blocks.
struct ToneProbe {
  static constexpr int kMaxFrames = 1 << 17;
  static constexpr double kHz = 10000.0;
  static constexpr float kAmplitude = 0.5f;
  long long outFrame = 0;
  int inFrames = 0;
  std::vector<float> in = std::vector<float>(kMaxFrames);  // left channel of the engine input
};

int toneOut(float* samples, int frames, int channels, void* object) {
  auto* p = static_cast<ToneProbe*>(object);
  for (int f = 0; f < frames; ++f, ++p->outFrame) {
    float v = ToneProbe::kAmplitude * static_cast<float>(std::sin(2.0 * M_PI * ToneProbe::kHz * p->outFrame / 44100.0));
    for (int c = 0; c < channels; ++c) samples[f * channels + c] = v;
  }
  return 0;
}

int toneIn(float* samples, int frames, int channels, void* object) {
  auto* p = static_cast<ToneProbe*>(object);
  for (int f = 0; f < frames && p->inFrames < ToneProbe::kMaxFrames; ++f) p->in[p->inFrames++] = samples[f * channels];
  return 0;
}

TEST_F(CCAoutputTest, ToneThroughTheStretchKeepsItsLevelWithoutImages) {
  for (int frames : {128, 333, 512, 4096}) {
    auto d = stepped(48000, frames);
    d.captureFrames = 60000;
    d.inputGenerator = [](float* s, int n, int channels, long long position) {
      for (int f = 0; f < n; ++f)
        for (int c = 0; c < channels; ++c)
          s[f * channels + c] = ToneProbe::kAmplitude *
                                static_cast<float>(std::sin(2.0 * M_PI * ToneProbe::kHz * (position + f) / 48000.0));
    };
    useDevices({d});
    ToneProbe probe;
    unsigned in = 0, out = 0;
    testing::internal::CaptureStdout();
    auto o = std::make_unique<CCAoutput>(0, -1, 44100, in, out, &toneIn, &toneOut, frames, &probe);
    testing::internal::GetCapturedStdout();
    rtcheck::resetViolations();
    null().step(60000 / frames);
    EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::firstViolation();
    std::vector<float> captured = null().capturedOutput();
    // Past the first blocks; whole periods of the tone at each rate (10 kHz = 5/24 of 48 kHz,
    // 100/441 of 44.1 kHz).
    size_t const skip = 4096;
    ASSERT_GE(captured.size() / 2, skip + 48000u);
    ASSERT_GE(static_cast<size_t>(probe.inFrames), skip + 44100u);
    struct Side {
      char const* name;
      sinefit::Result r;
    };
    for (Side side : {Side{"output at 48 kHz", sinefit::fit(&captured[2 * skip], 48000, 2, ToneProbe::kHz, 48000)},
                      Side{"input at 44.1 kHz", sinefit::fit(&probe.in[skip], 44100, 1, ToneProbe::kHz, 44100)}}) {
      EXPECT_NEAR(20 * std::log10(side.r.amplitude / ToneProbe::kAmplitude), 0.0, 0.5) << side.name << ", " << frames;
      EXPECT_LT(side.r.restDb, -60.0) << side.name << ", " << frames;
    }
    o.reset();
    freeScanAudioDevices();
  }
}

TEST_F(CCAoutputTest, BufferRequestIsClampedToTheDeviceRange) {
  auto d = stepped();
  d.smallestFrames = 128;
  d.largestFrames = 4096;
  useDevices({d});
  EngineProbe probe;
  EXPECT_EQ(open(0, -1, 64, probe)->GetLatency(), 128);
  EXPECT_EQ(open(0, -1, 9000, probe)->GetLatency(), 4096);
}

TEST_F(CCAoutputTest, SameInputAndOutputCreatesNoPairedDevice) {
  useDevices({stepped(), stepped()});
  EngineProbe probe;
  std::string printed;
  auto o = open(0, 0, 512, probe, &printed);
  EXPECT_FALSE(o->isAggregate());
  EXPECT_EQ(printed.find("CA_CreateAggregateDevice"), std::string::npos);
}

TEST_F(CCAoutputTest, SeparateInputIsPairedIntoADeviceOutsideTheTable) {
  auto out = stepped();
  out.name = "Out";
  out.inputChannels = 0;
  auto in = stepped();
  in.name = "In";
  in.outputChannels = 2;
  in.inputChannels = 4;
  in.inputGenerator = [](float* s, int frames, int channels, long long) {
    for (int f = 0; f < frames; ++f)
      for (int c = 0; c < channels; ++c) s[f * channels + c] = static_cast<float>(c + 1);
  };
  useDevices({out, in});
  EngineProbe probe;
  std::string printed;
  auto o = open(0, 1, 512, probe, &printed);
  EXPECT_TRUE(o->isAggregate());
  EXPECT_EQ(audioDevices().size(), 2u) << "the paired device is not in the table";
  EXPECT_EQ(o->device().inputChannels, 4);
  EXPECT_EQ(o->device().outputChannels, 2);
  EXPECT_EQ(o->device().name.rfind("QVAggregateAudio", 0), 0u);
  null().step(1);
  EXPECT_EQ(probe.inputChannelsSeen, 4);
  EXPECT_EQ(probe.lastInputFrame[3], 4.0f);
  testing::internal::CaptureStdout();
  o.reset();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CA_DestroyAggregateDevice - finishing\n");
  EXPECT_EQ(audioDevices().size(), 2u);
}

TEST_F(CCAoutputTest, UnpairableInputFallsBackToTheOutputAlone) {
  auto out = stepped(44100);
  auto in = stepped(48000);
  useDevices({out, in});
  EngineProbe probe;
  std::string printed;
  auto o = open(0, 1, 512, probe, &printed);
  EXPECT_FALSE(o->isAggregate());
  EXPECT_NE(printed.find("error creating aggregate audio device - using only the first initial device instead\n"),
            std::string::npos);
  EXPECT_TRUE(o->isPlaying());
}

TEST_F(CCAoutputTest, OneBufferPerChannelIsGatheredAndSpread) {
  auto d = stepped();
  d.oneBufferPerChannel = true;
  d.inputGenerator = [](float* s, int frames, int channels, long long position) {
    for (int f = 0; f < frames; ++f)
      for (int c = 0; c < channels; ++c) s[f * channels + c] = static_cast<float>((position + f) * 10 + c);
  };
  useDevices({d});
  EngineProbe probe;
  auto o = open(0, -1, 256, probe);
  null().step(2);
  EXPECT_EQ(probe.inputChannelsSeen, 2);
  EXPECT_EQ(probe.lastInputFrame[0], 5110.0f);  // frame 511, channel 0
  EXPECT_EQ(probe.lastInputFrame[1], 5111.0f);
  std::vector<float> out = null().capturedOutput();
  EXPECT_EQ(rampFrame(out[2 * 300]), 300.0);
  EXPECT_EQ(rampFrame(out[2 * 300 + 1]), 600.0);
}

TEST_F(CCAoutputTest, InputComesFirstWithTheEngineFramesOfItsBlock) {
  struct Case {
    double rate;
    int inputFrames;
  };
  for (Case c : {Case{44100, 512}, Case{48000, 470}}) {
    useDevices({stepped(c.rate, 512)});
    EngineProbe probe;
    auto o = open(0, -1, 512, probe);
    null().step(1);
    ASSERT_GE(probe.calls, 2);
    EXPECT_EQ(probe.kinds[0], 'i');
    EXPECT_EQ(probe.frames[0], c.inputFrames) << c.rate;
    EXPECT_EQ(probe.kinds[1], 'o');
    EXPECT_EQ(probe.frames[1], c.inputFrames) << c.rate;
    o.reset();
    freeScanAudioDevices();
  }
}

TEST_F(CCAoutputTest, LargeDeviceBlocksAreSplitIntoEngineChunks) {
  for (double rate : {44100.0, 48000.0}) {
    auto d = stepped(rate, 8192);
    d.largestFrames = 8192;
    useDevices({d});
    EngineProbe probe;
    auto o = open(0, -1, 8192, probe);
    null().step(1);
    int inputFrames = 0;
    char expected = 'i';
    for (int c = 0; c < probe.calls; ++c) {
      EXPECT_LE(probe.frames[c], CCAoutput::kEngineChunkFrames) << rate;
      if (probe.kinds[c] == 'i') {
        EXPECT_EQ(expected, 'i') << "input comes first in each chunk";
        inputFrames += probe.frames[c];
        expected = 'o';
      } else {
        expected = 'i';
      }
    }
    // The input side gets the engine frames of each chunk, as many as are rendered.
    EXPECT_EQ(inputFrames, 8192 * 44100 / static_cast<int>(rate)) << rate;
    EXPECT_EQ(probe.engineFrame, inputFrames) << rate;
    if (rate == 44100.0) {
      std::vector<float> out = null().capturedOutput();
      for (int j = 0; j < 8192; j += 97) EXPECT_EQ(rampFrame(out[2 * j]), static_cast<double>(j)) << "frame " << j;
    }
    o.reset();
    freeScanAudioDevices();
  }
}

TEST_F(CCAoutputTest, TheCallbackPathPassesTheRealtimeCheck) {
  auto d = stepped(48000, 333);
  d.oneBufferPerChannel = true;
  useDevices({d});
  EngineProbe probe;
  auto o = open(0, -1, 333, probe);
  rtcheck::resetViolations();
  null().step(200);
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
}

// A hot bus must reach a 16-bit device as full scale of its own sign: an unclipped converter
// would wrap it to the other sign, a loud crackle. Both the direct and the stretched path.
TEST_F(CCAoutputTest, OutputIsHeldWithinFullScaleOnA16BitDevice) {
  for (double rate : {44100.0, 48000.0}) {
    for (float level : {1.5f, -1.5f, 3.0f, 1.0001f, 0.75f, -0.5f}) {
      auto d = stepped(rate, 256);
      d.int16 = true;
      d.oneBufferPerChannel = rate != 44100.0;
      useDevices({d});
      LevelProbe probe;
      probe.level = level;
      unsigned in = 0, out = 0;
      testing::internal::CaptureStdout();
      auto o = std::make_unique<CCAoutput>(0, -1, 44100, in, out, nullptr, &levelOut, 256, &probe);
      testing::internal::GetCapturedStdout();
      null().step(4);
      std::vector<float> played = null().capturedOutput();
      ASSERT_EQ(played.size(), 4u * 256 * 2);
      float expected = std::clamp(level, -1.0f, 1.0f);
      // Nothing ever passes full scale or wraps to the other sign (a wrapped sample lies near
      // full scale; the sinc stretch's ringing before the step stays tiny). The stretch rises
      // to the level over its first frames, so the level is checked from the second block on.
      for (size_t i = 0; i < played.size(); ++i) {
        ASSERT_LE(std::abs(played[i]), 1.0f) << rate << " Hz, level " << level << ", sample " << i;
        ASSERT_GT(played[i] * expected, -0.5) << rate << " Hz, level " << level << ", sample " << i;
      }
      for (size_t i = 256 * 2; i < played.size(); i += 37)
        ASSERT_NEAR(played[i], expected, 1.0 / 16384) << rate << " Hz, level " << level << ", sample " << i;
      o.reset();
      freeScanAudioDevices();
    }
  }
}

// A device whose capture side will not open still plays: the output alone is opened, and the
// input callback hears silence rather than nothing (which would leave the live inputs
// repeating their last block).
TEST_F(CCAoutputTest, DuplexOpenFailingOnItsInputPlaysTheOutputAlone) {
  auto d = stepped();
  d.name = "Desk";
  d.inputFails = true;
  d.inputGenerator = [](float* s, int frames, int channels, long long) {
    for (int i = 0; i < frames * channels; ++i) s[i] = 0.5f;
  };
  useDevices({d});
  LogCapture log;
  EngineProbe probe;
  probe.lastInputFrame.fill(9.0f);
  std::string printed;
  auto o = open(0, -1, 512, probe, &printed);
  EXPECT_TRUE(o->isPlaying()) << printed;
  EXPECT_TRUE(o->inputSilent());
  null().step(3);
  EXPECT_EQ(probe.inputChannelsSeen, 2);
  EXPECT_EQ(probe.kinds[0], 'i') << "the input callback still comes first";
  for (int c = 0; c < 2; ++c) EXPECT_EQ(probe.lastInputFrame[c], 0.0f) << c;
  EXPECT_EQ(log.lines("the input of audio device 'Desk' could not be opened"), 1) << log.text();

  // A device whose input opens is not touched by the fallback.
  useDevices({stepped()});
  EngineProbe heard;
  auto duplex = open(0, -1, 512, heard);
  EXPECT_FALSE(duplex->inputSilent());
}

TEST_F(CCAoutputTest, TheEpochCountsTheDeviceFromBeforeItsFirstCallback) {
  auto eager = stepped();
  eager.firstBlockInStart = true;
  useDevices({eager});
  LevelProbe probe;
  unsigned in = 0, out = 0;
  testing::internal::CaptureStdout();
  auto o = std::make_unique<CCAoutput>(0, -1, 44100, in, out, nullptr, &levelOut, 512, &probe);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(probe.outputCalls, 1) << "the device called back while starting";
  EXPECT_TRUE(probe.epochRunningAtFirstCall);
  o.reset();
  EXPECT_FALSE(QVAudioEpoch::deviceRunning());

  auto refusing = stepped();
  refusing.startFails = true;
  useDevices({refusing});
  testing::internal::CaptureStdout();
  o = std::make_unique<CCAoutput>(0, -1, 44100, in, out, nullptr, &levelOut, 512, &probe);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("error -- can't start playing"), std::string::npos);
  EXPECT_FALSE(o->isPlaying());
  EXPECT_FALSE(QVAudioEpoch::deviceRunning()) << "a start that failed takes its count back";
}

// A device that goes away says so at once: it never claims to play while silent.
TEST_F(CCAoutputTest, ALostDeviceIsNoLongerPlaying) {
  useDevices({stepped()});
  EngineProbe probe;
  auto o = open(0, -1, 512, probe);
  ASSERT_TRUE(o->isPlaying());
  EXPECT_FALSE(o->deviceLost());
  null().unplug(0);
  EXPECT_FALSE(o->isPlaying());
  EXPECT_TRUE(o->deviceLost());
  int calls = probe.calls;
  EXPECT_EQ(null().step(2), 0);
  EXPECT_EQ(probe.calls, calls) << "no callback after the loss";
}

TEST_F(CCAoutputTest, EmptyTableOpensNothing) {
  freeScanAudioDevices();
  EngineProbe probe;
  QVAudioIO io(3, &recordIn, &rampOut, 512, &probe, nullptr, 0, -1);
  EXPECT_FALSE(io.hasDevice());
  EXPECT_EQ(io.getLatency(), 0);
}

}  // namespace
