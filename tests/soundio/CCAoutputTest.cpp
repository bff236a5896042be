#include "soundio/CCAoutput.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "common/RealtimeCheck.h"
#include "dsp/WindowsAndResampling.h"
#include "soundio/QVAudioIO.h"
#include "tests/soundio/NullDeviceFixture.h"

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

TEST_F(CCAoutputTest, EmptyTableOpensNothing) {
  freeScanAudioDevices();
  EngineProbe probe;
  QVAudioIO io(3, &recordIn, &rampOut, 512, &probe, nullptr, 0, -1);
  EXPECT_FALSE(io.hasDevice());
  EXPECT_EQ(io.getLatency(), 0);
}

}  // namespace
