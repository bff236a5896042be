#include "soundio/CCAoutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/QVAudioEpoch.h"
#include "common/RealtimeCheck.h"
#include "dsp/WindowsAndResampling.h"
#include "soundio/QVAudioIO.h"
#include "tests/soundio/NullDeviceFixture.h"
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

TEST_F(CCAoutputTest, StretchFollowsTheEngineTimelineAcrossBlocks) {
  auto d = stepped(48000, 512);
  d.captureFrames = 1000 * 512;
  useDevices({d});
  EngineProbe probe;
  auto o = open(0, -1, 512, probe);
  ASSERT_EQ(null().step(1), 1);
  // The first block renders 470 frames' worth of time plus the frame to interpolate towards.
  EXPECT_EQ(probe.engineFrame, 471);
  int oddBlocks = 0;
  for (int b = 1; b < 1000; ++b) {
    long long before = probe.engineFrame;
    null().step(1);
    long long rendered = probe.engineFrame - before;
    if (rendered != 470 && rendered != 471) ++oddBlocks;
  }
  EXPECT_EQ(oddBlocks, 0) << "each later block renders 470 or 471 engine frames";
  std::vector<float> out = null().capturedOutput();
  ASSERT_EQ(out.size(), 1000u * 512 * 2);
  double step = 44100.0 / 48000.0;
  double worst = 0;
  for (size_t j = 0; j < out.size() / 2; ++j) worst = std::max(worst, std::abs(rampFrame(out[2 * j]) - j * step));
  // A ramp stretched linearly lands exactly on the engine timeline, block joins included
  // (float precision over 470,000 frames allows a few hundredths).
  EXPECT_LT(worst, 0.05);
  EXPECT_NEAR(rampFrame(out[2 * 511 + 1]), 2 * 511 * step, 0.01) << "second channel kept apart";
  // 44100 engine frames per second of device time, on average, not 470 per 512.
  double rendered = static_cast<double>(probe.engineFrame);
  EXPECT_NEAR(rendered, 1000 * 512 * step, 2.0);
}

TEST_F(CCAoutputTest, FirstBlockMatchesTheLinearResampler) {
  useDevices({stepped(48000, 512)});
  EngineProbe probe;
  auto o = open(0, -1, 512, probe);
  null().step(1);
  std::vector<float> out = null().capturedOutput();
  std::vector<float> engine(470 * 2);
  for (int i = 0; i < 470; ++i) engine[2 * i] = engine[2 * i + 1] = static_cast<float>(i) * kRampStep;
  std::vector<float> reference(512 * 2);
  ResampleFloatSamples(engine.data(), 470, reference.data(), 512, 2);
  for (int j = 0; j < 512; ++j) EXPECT_NEAR(rampFrame(out[2 * j]), rampFrame(reference[2 * j]), 0.5) << j;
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

TEST_F(CCAoutputTest, SeparateInputIsPairedIntoTheSpareEntry) {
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
  EXPECT_EQ(CA_DEVs, 2) << "the paired device is not counted";
  EXPECT_EQ(CA_DEVICE[2].inputChannels, 4);
  EXPECT_EQ(CA_DEVICE[2].outputChannels, 2);
  EXPECT_EQ(std::string(CA_DEVICE[2].name).rfind("QVAggregateAudio", 0), 0u);
  null().step(1);
  EXPECT_EQ(probe.inputChannelsSeen, 4);
  EXPECT_EQ(probe.lastInputFrame[3], 4.0f);
  testing::internal::CaptureStdout();
  o.reset();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CA_DestroyAggregateDevice - finishing\n");
  EXPECT_EQ(CA_DEVICE[2].name, nullptr);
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

TEST_F(CCAoutputTest, InputIsPassedOnAtTheDeviceRate) {
  useDevices({stepped(48000, 512)});
  EngineProbe probe;
  auto o = open(0, -1, 512, probe);
  null().step(1);
  ASSERT_GE(probe.calls, 2);
  EXPECT_EQ(probe.kinds[0], 'i');
  EXPECT_EQ(probe.frames[0], 512);
  EXPECT_EQ(probe.kinds[1], 'o');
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
    EXPECT_EQ(inputFrames, 8192) << rate;
    std::vector<float> out = null().capturedOutput();
    double step = 44100.0 / rate;
    for (int j = 0; j < 8192; j += 97) EXPECT_NEAR(rampFrame(out[2 * j]), j * step, 0.01) << rate << " frame " << j;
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
      for (size_t i = 0; i < played.size(); i += 37)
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
