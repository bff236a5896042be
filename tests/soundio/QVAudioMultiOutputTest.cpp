#include "soundio/QVAudioMultiOutput.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/RealtimeCheck.h"
#include "common/UserNotices.h"
#include "dsp/live/CLiveInputSource.h"
#include "dsp/mixer/CQVMixer.h"
#include "dsp/mixer/MixerLaws.h"
#include "soundio/QVAudioIO.h"
#include "soundio/QVMasterRecorder.h"
#include "tests/dsp/mixer/FakeMixerSource.h"
#include "tests/soundio/NullDeviceFixture.h"
#include "tests/support/SineFit.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TimecodeDecoderDouble.h"

namespace {

using Route = QVAudioMultiOutput::Route;

// Constant stereo values, exact in binary, so that every sum below is exact.
struct Stereo {
  float left, right;
};
constexpr Stereo kDeckA{0.5f, 0.125f};
constexpr Stereo kDeckB{0.25f, 0.0625f};
constexpr Stereo kSampler{0.03125f, 0.015625f};

// The mixer as the application sets it up, with the crossfader and channel volumes off so that
// the deck buses carry the deck sources as they are: deck A on channel 0, deck B on 1, the
// pre-listen player on 2 (off the main mix), one sampler on 3 at full fader, and deck A in the
// headphones. Master = 0.75 x (deck A + deck B) + sampler; the headphones mostly deck A.
struct Engine {
  Engine()
      : mixer(22050),
        deckA(0, kDeckA.left, kDeckA.right),
        deckB(1, kDeckB.left, kDeckB.right),
        preview(2, 0.0f, 0.0f),
        sampler(3, kSampler.left, kSampler.right) {
    mixer.AddMixerChannel(&deckA);
    mixer.AddMixerChannel(&deckB);
    mixer.AddMixerChannel(&preview);
    mixer.AddMixerChannel(&sampler);
    mixer.SetFadersTotalPositions(128);
    mixer.SetVetoPgmMix(2, 1);
    mixer.SetEnableCrossfaderAndVolume(0);
    mixer.SetFaderPosition(3, 127);
    mixer.SetCuePFLFaderPosition(0, 127);
  }
  static Stereo master() {
    return {0.75f * (kDeckA.left + kDeckB.left) + kSampler.left,
            0.75f * (kDeckA.right + kDeckB.right) + kSampler.right};
  }
  // Deck A through its pre-listen fader, plus the sliver of programme the cue knob's end
  // position lets through, at the monitor level (each a hair from exact at 127).
  Stereo phones() const {
    float monitor = mixerlaws::positionAndGainLevel(127, 128, mixerlaws::curveConstant(128), 0.0f);
    float cue = mixer.cueLevelOf(0) * mixer.cueAmount();
    float program = mixer.programAmount();
    return {(kDeckA.left * cue + master().left * program) * monitor,
            (kDeckA.right * cue + master().right * program) * monitor};
  }
  CQVMixer mixer;
  FakeMixerSource deckA, deckB, preview, sampler;
};

// What a master recorder was handed; sized up front because putSamples runs marked as the
// audio thread, where the test allocator counts allocations.
struct RecorderProbe {
  bool openResult = true;
  bool failWrites = false;
  int opens = 0, closes = 0, calls = 0;
  std::string path;
  std::vector<float> samples = std::vector<float>(1 << 16);
  size_t used = 0;
};

class RecorderDouble : public QVMasterRecorder {
 public:
  explicit RecorderDouble(RecorderProbe& probe) : p_(probe) {}
  bool open(QVString const& path) override {
    ++p_.opens;
    p_.path = path.toStdString();
    recording_ = p_.openResult;
    return recording_;
  }
  int putSamples(float* frames, int count) override {
    ++p_.calls;
    if (!recording_) return 0;
    for (int i = 0; i < 2 * count && p_.used < p_.samples.size(); ++i) p_.samples[p_.used++] = frames[i];
    return p_.failWrites ? 0 : count;
  }
  void close() override {
    ++p_.closes;
    recording_ = false;
  }
  float getSeconds() override { return recording_ ? 1.5f : 0.0f; }

 private:
  RecorderProbe& p_;
  bool recording_ = false;
};

struct TapProbe {
  int calls = 0;
  int frames = 0, channels = 0;
  Stereo first{0, 0};
};

int tapInto(float* samples, int frames, int channels, void* user) {
  auto* t = static_cast<TapProbe*>(user);
  ++t->calls;
  t->frames = frames;
  t->channels = channels;
  t->first = {samples[0], samples[1]};
  return frames;
}

// A live input on deck A played through the mixer to the output, with the crossfader out of
// the way: what the device captures is what the input heard.
struct LiveInputThroughTheMixer {
  CLiveInputSource live{nullptr, 4410};
  CLiveInputSource* decks[2] = {&live, nullptr};
  CQVMixer mixer{22050};
  QVAudioMultiOutput out{&mixer, decks, nullptr, nullptr, nullptr};
  LiveInputThroughTheMixer() {
    mixer.AddMixerChannel(&live);
    mixer.SetEnableCrossfaderAndVolume(0);
  }
  void routeDeckA() {
    out.updateRoutingForInputDeck(0, 1);
    out.updateRoutingForOutputDeck(0, 1);
  }
};

class QVAudioMultiOutputTest : public NullDeviceFixture {
 protected:
  void SetUp() override { timecodedouble::reset(); }
  static platform::NullAudioDeviceConfig device(int outputs, int inputs, int frames = 512) {
    auto d = stepped(44100, frames);
    d.outputChannels = outputs;
    d.inputChannels = inputs;
    return d;
  }
  std::unique_ptr<QVAudioMultiOutput> makeOutput(Engine& engine, CLiveInputSource** decks = nullptr,
                                                 CLiveInputSource* mic = nullptr) {
    return std::make_unique<QVAudioMultiOutput>(&engine.mixer, decks, mic, nullptr,
                                                std::make_unique<RecorderDouble>(recorder));
  }
  // Opens device 0 (and the input device), swallowing the device layer's messages.
  static std::string open(QVAudioMultiOutput& out, int output, int input, int frames, int force = 0) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(out.updateAudioDevices(output, input, frames, nullptr, force), 1);
    return testing::internal::GetCapturedStdout();
  }
  // One direct output callback of `frames` frames over `channels` channels.
  static std::vector<float> render(QVAudioMultiOutput& out, int frames, int channels) {
    std::vector<float> buffer(static_cast<size_t>(frames) * channels, 7.0f);
    EXPECT_EQ(out.samplesToBePlayed(buffer.data(), frames, channels), frames);
    return buffer;
  }
  platform::NullAudioBackend& null() { return platform::NullAudioBackend::instance(); }

  RecorderProbe recorder;
};

TEST_F(QVAudioMultiOutputTest, RouteNumbers) {
  struct Case {
    int channels, route;
    Route expected;
  };
  for (Case c : {Case{2, 0, {-1, -1}}, Case{2, -4, {-1, -1}}, Case{2, 1, {0, 1}}, Case{2, 2, {0, 0}},
                 Case{2, 3, {1, 1}}, Case{8, 1, {0, 1}}, Case{8, 3, {4, 5}}, Case{8, 4, {6, 7}},
                 Case{8, 5, {0, 0}}, Case{8, 6, {1, 1}}, Case{1, 1, {0, 0}}, Case{3, 1, {0, 1}},
                 Case{3, 4, {2, 2}}}) {
    Route r = QVAudioMultiOutput::routeFromNumber(c.route, c.channels);
    EXPECT_EQ(r, c.expected) << c.channels << " channels, route " << c.route;
  }
}

TEST_F(QVAudioMultiOutputTest, RoutesCountTheChannelsOfTheOpenedDevice) {
  // An 8-output device with 2 inputs, and a separate 4-input device to pair with it.
  auto in = device(2, 4);
  in.name = "In";
  useDevices({device(8, 2), in});
  Engine engine;
  auto out = makeOutput(engine);
  open(*out, 0, -1, 512);
  EXPECT_EQ(out->outputChannels(), 8);
  EXPECT_EQ(out->inputChannels(), 2);
  out->updateRoutingForOutputDeck(0, 3);
  out->updateRoutingForOutputDeck(1, 6);
  out->updateRoutingForInputDeck(0, 2);
  EXPECT_EQ(out->outputRouteDeck(0), (Route{4, 5}));
  EXPECT_EQ(out->outputRouteDeck(1), (Route{1, 1}));
  EXPECT_EQ(out->inputRouteDeck(0), (Route{0, 0})) << "input routes count the input channels";

  // Paired with the separate input: the paired device's input count, the one the input
  // callback receives, not the output device's own two.
  open(*out, 0, 1, 512);
  ASSERT_TRUE(out->device()->output()->isAggregate());
  EXPECT_EQ(out->inputChannels(), 4);
  out->updateRoutingForInputDeck(1, 2);
  out->updateRoutingForInputMic(5);
  EXPECT_EQ(out->inputRouteDeck(1), (Route{2, 3}));
  EXPECT_EQ(out->inputRouteMic(), (Route{2, 2}));

  // Other decks are ignored.
  out->updateRoutingForOutputDeck(2, 1);
  out->updateRoutingForInputDeck(3, 1);
  EXPECT_EQ(out->outputRouteDeck(0), (Route{4, 5}));
  EXPECT_EQ(out->inputRouteDeck(0), (Route{0, 0}));
  testing::internal::CaptureStdout();
  out.reset();
  testing::internal::GetCapturedStdout();
}

TEST_F(QVAudioMultiOutputTest, DeviceUpdateRules) {
  useDevices({device(2, 2, 256), device(2, 2, 256)});
  Engine engine;
  auto out = makeOutput(engine);
  EXPECT_EQ(out->getLatency(), 0);
  EXPECT_EQ(out->bufferFrames(), 2048);
  EXPECT_EQ(out->outputDeviceIndex(), -1);

  EXPECT_NE(open(*out, 0, 0, 256).find("PLAY STARTED"), std::string::npos);
  EXPECT_EQ(out->inputDeviceIndex(), -1) << "the output device as input counts as none";
  EXPECT_FALSE(out->device()->output()->isAggregate());
  EXPECT_EQ(out->getLatency(), 256);

  int marker = 0;
  QVAudioIO* before = out->device();
  EXPECT_EQ(open(*out, 0, -1, 256), "") << "unchanged settings keep the open device";
  EXPECT_EQ(open(*out, 0, 0, 256), "") << "still unchanged: the same input counts as none";
  EXPECT_EQ(out->device(), before);
  EXPECT_EQ(out->updateAudioDevices(0, -1, 256, &marker, 0), 1);
  EXPECT_EQ(out->device(), before);

  EXPECT_NE(open(*out, 0, -1, 512).find("PLAY STARTED"), std::string::npos) << "a new buffer size reopens";
  EXPECT_EQ(out->bufferFrames(), 512);
  EXPECT_NE(open(*out, 0, -1, 512, 1).find("PLAY STARTED"), std::string::npos) << "force reopens";
  testing::internal::CaptureStdout();
  EXPECT_EQ(out->reinitAudioDevices(), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("PLAY STARTED"), std::string::npos);
  EXPECT_EQ(out->outputDeviceIndex(), 0);

  open(*out, -1, -1, 1024);
  EXPECT_EQ(out->device(), nullptr);
  EXPECT_EQ(out->outputChannels(), 0);
  EXPECT_EQ(out->inputChannels(), 0);
  EXPECT_EQ(out->getLatency(), 0);
  EXPECT_EQ(out->bufferFrames(), 1024) << "the buffer size is stored either way";
}

TEST_F(QVAudioMultiOutputTest, FullyInternalModeCarriesTheMasterBusOnOnePair) {
  useDevices({device(2, 2)});
  Engine engine;
  auto out = makeOutput(engine);
  open(*out, 0, -1, 512);
  render(*out, 512, 2);  // let the sampler's fader ramp settle

  out->updateRoutingForOutputDeck(0, 1);
  out->updateRoutingForOutputDeck(1, 1);
  EXPECT_FALSE(out->isFullyInternal()) << "the sampler bus is not on the pair yet";
  out->updateRoutingForOutputSamplerMic(1);
  EXPECT_TRUE(out->isFullyInternal());
  std::vector<float> buffer = render(*out, 64, 2);
  EXPECT_NEAR(buffer[2 * 63], Engine::master().left, 1e-6);
  EXPECT_NEAR(buffer[2 * 63 + 1], Engine::master().right, 1e-6);

  // Deck B moves to mono channel 0: each bus goes out on its own route again.
  out->updateRoutingForOutputDeck(1, 2);
  EXPECT_FALSE(out->isFullyInternal());
  buffer = render(*out, 64, 2);
  EXPECT_NEAR(buffer[2 * 63], kDeckA.left + kSampler.left + 0.5f * (kDeckB.left + kDeckB.right), 1e-6);
  EXPECT_NEAR(buffer[2 * 63 + 1], kDeckA.right + kSampler.right, 1e-6);

  // All three on the same mono channel share a channel, not a pair: no fully-internal mode.
  for (int deck : {0, 1}) out->updateRoutingForOutputDeck(deck, 2);
  out->updateRoutingForOutputSamplerMic(2);
  EXPECT_FALSE(out->isFullyInternal());
}

TEST_F(QVAudioMultiOutputTest, HeadphonesAddToTheBusesOnTheirRouteInBothModes) {
  useDevices({device(2, 2)});
  Engine engine;
  auto out = makeOutput(engine);
  open(*out, 0, -1, 512);
  render(*out, 512, 2);
  out->updateRoutingForOutputDeck(0, 1);
  out->updateRoutingForOutputHeadphones(1);
  std::vector<float> buffer = render(*out, 64, 2);
  EXPECT_NEAR(buffer[0], kDeckA.left + engine.phones().left, 1e-6);
  EXPECT_NEAR(buffer[1], kDeckA.right + engine.phones().right, 1e-6);

  out->updateRoutingForOutputDeck(1, 1);
  out->updateRoutingForOutputSamplerMic(1);
  ASSERT_TRUE(out->isFullyInternal());
  buffer = render(*out, 64, 2);
  EXPECT_NEAR(buffer[0], Engine::master().left + engine.phones().left, 1e-6);
  EXPECT_NEAR(buffer[1], Engine::master().right + engine.phones().right, 1e-6);
}

// A generated source through the mixer lands on the routed device channels of a 4-channel
// null device as the expected sums, whatever the device's block size.
TEST_F(QVAudioMultiOutputTest, EndToEndOnTheNullDevice) {
  for (int blockFrames : {64, 333, 512, 1024}) {
    useDevices({device(4, 2, blockFrames)});
    Engine engine;
    auto out = makeOutput(engine);
    open(*out, 0, -1, blockFrames);
    out->updateRoutingForOutputDeck(0, 1);          // pair (0, 1)
    out->updateRoutingForOutputDeck(1, 2);          // pair (2, 3)
    out->updateRoutingForOutputSamplerMic(3);       // mono 0
    out->updateRoutingForOutputHeadphones(6);       // mono 3
    TapProbe tap;
    out->setAudioRecordingCallback(&tapInto, &tap);
    ASSERT_TRUE(out->startRecording("master.wav"));
    out->setLimiter(true);  // far below its threshold: transparent here

    rtcheck::resetViolations();
    int blocks = 4096 / blockFrames + 1;
    ASSERT_EQ(null().step(blocks), blocks);
    EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();

    std::vector<float> captured = null().capturedOutput();
    ASSERT_EQ(captured.size(), static_cast<size_t>(blocks * blockFrames * 4));
    std::array<float, 4> expected = {kDeckA.left + 0.5f * (kSampler.left + kSampler.right), kDeckA.right,
                                     kDeckB.left,
                                     kDeckB.right + 0.5f * (engine.phones().left + engine.phones().right)};
    // The sampler's fader ramps up over the first 100 frames; from then on the sums hold.
    for (size_t f = 128; f < captured.size() / 4; ++f)
      for (int c = 0; c < 4; ++c) ASSERT_NEAR(captured[4 * f + c], expected[c], 1e-6) << blockFrames << " frame " << f;
    EXPECT_EQ(tap.channels, 2);
    EXPECT_GT(tap.calls, 0);
    EXPECT_GT(recorder.calls, 0);
    out.reset();
    freeScanAudioDevices();
  }
}

TEST_F(QVAudioMultiOutputTest, TapInstalledDuringACallbackIsFirstCalledInTheNext) {
  // A mixer source installs the tap while the mixer runs inside the output callback.
  struct Installer : FakeMixerSource {
    Installer() : FakeMixerSource(0, kDeckA.left, kDeckA.right) {}
    void GetSamples(float* samples, int frames) override {
      FakeMixerSource::GetSamples(samples, frames);
      if (output != nullptr) output->setAudioRecordingCallback(&tapInto, tap);
      output = nullptr;
    }
    QVAudioMultiOutput* output = nullptr;
    TapProbe* tap = nullptr;
  };
  TapProbe tap;
  Installer installer;
  CQVMixer mixer(22050);
  mixer.AddMixerChannel(&installer);
  auto viaInstaller = std::make_unique<QVAudioMultiOutput>(&mixer, nullptr, nullptr, nullptr, nullptr);
  installer.output = viaInstaller.get();
  installer.tap = &tap;
  render(*viaInstaller, 256, 2);
  EXPECT_EQ(tap.calls, 0) << "not in the callback it was installed in";
  render(*viaInstaller, 128, 2);
  EXPECT_EQ(tap.calls, 1);
  EXPECT_EQ(tap.frames, 128);
  EXPECT_EQ(tap.channels, 2);

  // Two installs before a callback: the later one wins; a null callback removes the tap.
  TapProbe second;
  viaInstaller->setAudioRecordingCallback(&tapInto, &tap);
  viaInstaller->setAudioRecordingCallback(&tapInto, &second);
  render(*viaInstaller, 64, 2);
  EXPECT_EQ(tap.calls, 1);
  EXPECT_EQ(second.calls, 1);
  viaInstaller->setAudioRecordingCallback(nullptr, &second);
  render(*viaInstaller, 64, 2);
  EXPECT_EQ(second.calls, 1);
}

TEST_F(QVAudioMultiOutputTest, TapAndRecorderHearTheMasterBusBeforeTheLimiter) {
  useDevices({device(2, 2)});
  Engine engine;
  for (FakeMixerSource* s : {&engine.deckA, &engine.deckB, &engine.sampler}) s->set(1.0f, 1.0f);
  auto out = makeOutput(engine);
  open(*out, 0, -1, 512);
  out->updateRoutingForOutputDeck(0, 1);
  out->updateRoutingForOutputDeck(1, 1);
  out->updateRoutingForOutputSamplerMic(1);
  ASSERT_TRUE(out->isFullyInternal());
  render(*out, 512, 2);

  TapProbe tap;
  out->setAudioRecordingCallback(&tapInto, &tap);
  ASSERT_TRUE(out->startRecording("/tmp/master.aif"));
  EXPECT_EQ(recorder.path, "/tmp/master.aif");
  out->setLimiter(true);
  std::vector<float> buffer;
  for (int i = 0; i < 20; ++i) buffer = render(*out, 512, 2);
  float master = 0.75f * 2.0f + 1.0f;  // 2.5, some 8 dB over full scale
  EXPECT_NEAR(tap.first.left, master, 1e-5);
  ASSERT_GT(recorder.used, 0u);
  EXPECT_NEAR(recorder.samples[recorder.used - 1], master, 1e-5);
  // The device gets the limited bus: 2.5 at 500:1 above -1.5 dB settles near -1.48 dB.
  EXPECT_NEAR(buffer[2 * 511], 0.843f, 0.01f);

  out->setLimiter(false);
  buffer = render(*out, 64, 2);
  EXPECT_EQ(buffer[0], master) << "a stopped limiter leaves the bus as it is";
}

TEST_F(QVAudioMultiOutputTest, MasterRecordingCallsAndTheWriteErrorFlag) {
  useDevices({device(2, 2)});
  Engine engine;
  auto out = makeOutput(engine);
  open(*out, 0, -1, 512);
  render(*out, 64, 2);
  EXPECT_EQ(recorder.calls, 0) << "nothing goes to the recorder before a recording starts";
  EXPECT_EQ(out->getRecordingTime(), 0.0f);

  ASSERT_TRUE(out->startRecording("a.wav"));
  EXPECT_EQ(out->getRecordingTime(), 1.5f);
  render(*out, 64, 2);
  EXPECT_EQ(recorder.calls, 1);
  EXPECT_FALSE(out->recordingWriteFailed());

  recorder.failWrites = true;
  render(*out, 64, 2);
  EXPECT_TRUE(out->recordingWriteFailed());
  out->stopRecording();
  EXPECT_EQ(recorder.closes, 1);
  EXPECT_TRUE(out->recordingWriteFailed()) << "still readable after the stop";
  render(*out, 64, 2);
  EXPECT_EQ(recorder.calls, 2) << "a stopped recording gets nothing";

  recorder.failWrites = false;
  ASSERT_TRUE(out->startRecording("b.wav"));
  EXPECT_FALSE(out->recordingWriteFailed()) << "a new recording starts clean";

  recorder.openResult = false;
  out->stopRecording();
  EXPECT_FALSE(out->startRecording("c.ogg"));
  render(*out, 64, 2);
  EXPECT_FALSE(out->recordingWriteFailed()) << "a recording that did not open is no write error";

  QVAudioMultiOutput withoutRecorder(&engine.mixer, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(withoutRecorder.startRecording("d.wav"));
  EXPECT_EQ(withoutRecorder.getRecordingTime(), 0.0f);
}

// The application's own recorder: a master recording through the null device is a WAV file
// holding the master bus as 16-bit samples (full scale written as 30000).
TEST_F(QVAudioMultiOutputTest, MasterRecordingToWav) {
  useDevices({device(2, 2, 441)});
  Engine engine;
  QVAudioMultiOutput out(&engine.mixer, nullptr, nullptr, nullptr);
  open(out, 0, -1, 441);
  out.updateRoutingForOutputDeck(0, 1);
  TempDir dir;
  std::string path = dir.file("master.wav");
  ASSERT_TRUE(out.startRecording(path.c_str()));
  null().step(100);  // one second
  out.stopRecording();

  std::string bytes = readFileText(path);
  ASSERT_GT(bytes.size(), 44u);
  size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  uint32_t dataBytes;
  std::memcpy(&dataBytes, bytes.data() + data + 4, 4);
  EXPECT_EQ(dataBytes, 44100u * 4) << "every frame of the second";
  ASSERT_GE(bytes.size(), data + 8 + dataBytes);
  auto sample = [&](size_t frame, int channel) {
    int16_t v;
    std::memcpy(&v, bytes.data() + data + 8 + 4 * frame + 2 * channel, 2);
    return v;
  };
  // Past the sampler's fader ramp the master bus is constant.
  auto expect = [](float v) { return static_cast<int16_t>(v * 30000.0f); };
  for (size_t f = 128; f < dataBytes / 4; f += 101) {
    ASSERT_EQ(sample(f, 0), expect(Engine::master().left)) << f;
    ASSERT_EQ(sample(f, 1), expect(Engine::master().right)) << f;
  }
  EXPECT_FALSE(out.recordingWriteFailed());
}

TEST_F(QVAudioMultiOutputTest, InputRoutingFillsTheLiveInputs) {
  useDevices({device(2, 4)});
  Engine engine;
  CLiveInputSource a(nullptr, 4410), b(nullptr, 4410), unused(nullptr, 4410), mic(nullptr, 4410);
  CLiveInputSource* decks[4] = {&a, &b, &unused, &unused};
  auto out = makeOutput(engine, decks, &mic);
  open(*out, 0, -1, 512);
  ASSERT_EQ(out->inputChannels(), 4);
  out->updateRoutingForInputDeck(0, 3);  // mono channel 0
  out->updateRoutingForInputDeck(1, 2);  // pair (2, 3)
  // The microphone stays unrouted: whatever its buffer held becomes silence.
  for (int i = 0; i < 2 * 4410; ++i) mic.inputBuffer()[i] = 9.0f;

  constexpr int kFrames = 100;
  std::vector<float> in(kFrames * 4);
  for (int f = 0; f < kFrames; ++f)
    for (int c = 0; c < 4; ++c) in[4 * f + c] = static_cast<float>(10 * c + f);
  EXPECT_EQ(out->samplesRecorded(in.data(), kFrames, 4), kFrames);

  std::vector<float> got(2 * kFrames);
  struct Case {
    CLiveInputSource* input;
    int leftChannel, rightChannel;  // -1: silence
  };
  for (Case c : {Case{&a, 0, 0}, Case{&b, 2, 3}, Case{&mic, -1, -1}}) {
    c.input->GetSamples(got.data(), kFrames);
    for (int f = 0; f < kFrames; ++f) {
      ASSERT_EQ(got[2 * f], c.leftChannel < 0 ? 0.0f : in[4 * f + c.leftChannel]) << f;
      ASSERT_EQ(got[2 * f + 1], c.rightChannel < 0 ? 0.0f : in[4 * f + c.rightChannel]) << f;
    }
  }

  // A pair computed for a wider device keeps the side this one has and silences the other.
  out->updateRoutingForInputDeck(1, 2);
  out->samplesRecorded(in.data(), kFrames, 3);
  b.GetSamples(got.data(), kFrames);
  EXPECT_EQ(got[2 * 5], in[3 * 5 + 2]);
  EXPECT_EQ(got[2 * 5 + 1], 0.0f);

  // Without any live input there is nothing to fill.
  QVAudioMultiOutput bare(&engine.mixer, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(bare.samplesRecorded(in.data(), kFrames, 4), 0);
}

// Device input reaches the device output through a live input on a mixer channel: the input
// of each chunk is copied before that chunk is mixed.
TEST_F(QVAudioMultiOutputTest, LiveInputThroughTheMixerOnTheNullDevice) {
  auto d = device(2, 2, 1000);
  d.inputGenerator = [](float* s, int frames, int channels, long long position) {
    for (int f = 0; f < frames; ++f) {
      s[f * channels] = static_cast<float>((position + f) % 1000) / 1000.0f;
      s[f * channels + 1] = 0.0f;
    }
  };
  useDevices({d});
  LiveInputThroughTheMixer rig;
  open(rig.out, 0, -1, 1000);
  rig.routeDeckA();
  rtcheck::resetViolations();
  null().step(3);
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
  std::vector<float> captured = null().capturedOutput();
  for (int f = 0; f < 3000; f += 7) ASSERT_FLOAT_EQ(captured[2 * f], (f % 1000) / 1000.0f) << f;
}

// On a 48 kHz device the live input goes through the rate stretch with the output: a tone at
// the input comes out whole, with no piece of a block lost between device and engine frames.
TEST_F(QVAudioMultiOutputTest, LiveInputAt48kHzComesThroughWhole) {
  constexpr double kHz = 1000.0;  // 1/48 of the device rate: whole periods in 48,000 frames
  auto d = device(2, 2, 512);
  d.rate = 48000;
  d.captureFrames = 60000;
  d.inputGenerator = [](float* s, int frames, int channels, long long position) {
    for (int f = 0; f < frames; ++f)
      for (int c = 0; c < channels; ++c)
        s[f * channels + c] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * kHz * (position + f) / 48000.0));
  };
  useDevices({d});
  LiveInputThroughTheMixer rig;
  open(rig.out, 0, -1, 512);
  rig.routeDeckA();
  rtcheck::resetViolations();
  null().step(60000 / 512);
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::firstViolation();
  std::vector<float> captured = null().capturedOutput();
  ASSERT_GE(captured.size(), 2u * (4096 + 48000));
  for (int channel : {0, 1}) {
    sinefit::Result r = sinefit::fit(&captured[2 * 4096 + channel], 48000, 2, kHz, 48000);
    EXPECT_NEAR(r.amplitude, 0.5, 0.01) << channel;
    EXPECT_LT(r.restDb, -60.0) << channel;
  }
}

// Taps and routes change on the main thread while a paced device plays on its own thread: each
// tap is always called with its own user (a pair is never torn), and the device keeps going.
TEST_F(QVAudioMultiOutputTest, SettingsChangeWhileThePacedDevicePlays) {
  auto d = device(2, 2, 64);
  d.paced = true;
  d.captureFrames = 0;
  useDevices({d});
  Engine engine;
  auto out = makeOutput(engine);
  struct Tagged {
    int id;
    std::atomic<int> calls{0};
    std::atomic<int>* mismatches;
  };
  std::atomic<int> mismatches{0};
  Tagged first{1, {}, &mismatches}, second{2, {}, &mismatches};
  auto tapFirst = [](float*, int frames, int, void* user) {
    auto* t = static_cast<Tagged*>(user);
    if (t->id != 1) t->mismatches->fetch_add(1);
    t->calls.fetch_add(1);
    return frames;
  };
  auto tapSecond = [](float*, int frames, int, void* user) {
    auto* t = static_cast<Tagged*>(user);
    if (t->id != 2) t->mismatches->fetch_add(1);
    t->calls.fetch_add(1);
    return frames;
  };
  open(*out, 0, -1, 64);
  for (int i = 0; i < 200; ++i) {
    if (i % 2)
      out->setAudioRecordingCallback(tapFirst, &first);
    else
      out->setAudioRecordingCallback(tapSecond, &second);
    out->updateRoutingForOutputDeck(i % 2, 1 + i % 3);
    out->updateRoutingForOutputSamplerMic(1 + i % 2);
    out->setLimiter(i % 2 == 0);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  // The device's thread runs on the machine's time, not on this loop's: a loaded machine may
  // not have run it yet. It must go on playing after the changes.
  int const callsAfterChanges = first.calls.load() + second.calls.load();
  auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (first.calls.load() + second.calls.load() <= callsAfterChanges && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  testing::internal::CaptureStdout();
  out.reset();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_GT(first.calls.load() + second.calls.load(), callsAfterChanges) << "the device went on playing";
}

// Blocks handed in directly beyond the buses or the live-input buffers are worked through in
// pieces, never written past a buffer.
TEST_F(QVAudioMultiOutputTest, OversizedBlocksAreWorkedThroughInPieces) {
  useDevices({device(2, 2)});
  for (int mixerBlock : {22050, 512}) {
    CQVMixer mixer(mixerBlock);
    FakeMixerSource source(0, kDeckA.left, kDeckA.right);
    mixer.AddMixerChannel(&source);
    mixer.SetEnableCrossfaderAndVolume(0);
    QVAudioMultiOutput out(&mixer, nullptr, nullptr, nullptr, nullptr);
    open(out, 0, -1, 512);
    out.updateRoutingForOutputDeck(0, 1);
    std::vector<float> buffer = render(out, 20000, 2);
    for (int f = 0; f < 20000; f += 97) {
      ASSERT_EQ(buffer[2 * f], kDeckA.left) << mixerBlock << " frame " << f;
      ASSERT_EQ(buffer[2 * f + 1], kDeckA.right) << mixerBlock << " frame " << f;
    }
    out.updateAudioDevices(-1, -1, 512, nullptr, 0);
  }

  CLiveInputSource live(nullptr, 4410);
  CLiveInputSource* decks[2] = {&live, nullptr};
  CQVMixer mixer(22050);
  QVAudioMultiOutput out(&mixer, decks, nullptr, nullptr, nullptr);
  open(out, 0, -1, 512);
  out.updateRoutingForInputDeck(0, 1);
  std::vector<float> in(2 * 6000);
  for (int f = 0; f < 6000; ++f) in[2 * f] = static_cast<float>(f);
  EXPECT_EQ(out.samplesRecorded(in.data(), 6000, 2), 6000);
  EXPECT_EQ(live.inputBuffer()[2 * 4409], 4409.0f);
}

// Hot deck and headphone buses on a 16-bit device: full scale of their own sign on every
// routed channel, never wrapped to the other.
TEST_F(QVAudioMultiOutputTest, OverLevelBusesReachA16BitDeviceAtFullScale) {
  auto d = device(4, 0, 256);
  d.int16 = true;
  useDevices({d});
  Engine engine;
  engine.deckA.set(1.5f, -1.5f);  // unclipped, 16 bits would make these -0.5 and +0.5
  auto out = makeOutput(engine);
  open(*out, 0, -1, 256);
  out->updateRoutingForOutputDeck(0, 1);        // pair (0, 1)
  out->updateRoutingForOutputHeadphones(2);     // pair (2, 3)
  null().step(8);
  std::vector<float> played = null().capturedOutput();
  ASSERT_EQ(played.size(), 8u * 256 * 4);
  for (size_t f = 128; f < played.size() / 4; ++f) {
    ASSERT_GT(played[4 * f], 0.999f) << f;
    ASSERT_LT(played[4 * f + 1], -0.999f) << f;
    ASSERT_GT(played[4 * f + 2], 0.999f) << f;
    ASSERT_LT(played[4 * f + 3], -0.999f) << f;
  }
}

// The main device goes away: it stops claiming to play at once, the loss is logged once by
// name, the default device stands in, and the device is played on again once it is back. With
// no device left at all, nothing plays and nothing claims to.
TEST_F(QVAudioMultiOutputTest, ALostMainDeviceIsNoticedAndBroughtBack) {
  auto desk = device(2, 0);
  desk.name = "Desk";
  auto spare = device(2, 0);
  spare.name = "Spare";
  spare.defaultDevice = false;
  useDevices({desk, spare});
  LogCapture log;
  Engine engine;
  auto out = makeOutput(engine);
  open(*out, 0, -1, 512);
  out->updateRoutingForOutputDeck(0, 1);
  ASSERT_TRUE(out->isPlaying());

  auto const t0 = std::chrono::steady_clock::now();
  takeUserNotices();
  null().unplug(0);
  EXPECT_FALSE(out->isPlaying()) << "silent from the moment the device went";
  out->pollDevices(t0);
  EXPECT_EQ(log.lines("the main audio device 'Desk' went away"), 1) << log.text();
  std::vector<std::string> const notices = takeUserNotices();
  ASSERT_EQ(notices.size(), 1u) << "the user is told once";
  EXPECT_NE(notices[0].find("\"Desk\" was lost"), std::string::npos) << notices[0];
  ASSERT_TRUE(out->isPlaying()) << "the default device stands in";
  EXPECT_EQ(out->device()->output()->deviceName(), "Spare");
  null().step(2);
  EXPECT_EQ(null().capturedOutput(1)[2 * 700], kDeckA.left) << "the stand-in plays the mix";

  for (int ms : {300, 1200, 2500}) out->pollDevices(t0 + std::chrono::milliseconds(ms));
  EXPECT_EQ(out->device()->output()->deviceName(), "Spare") << "still waiting for the desk";
  EXPECT_EQ(log.lines("went away"), 1) << "logged once";
  EXPECT_TRUE(takeUserNotices().empty()) << "and told once";

  null().plugIn(0);
  out->pollDevices(t0 + std::chrono::milliseconds(2600));
  EXPECT_EQ(out->device()->output()->deviceName(), "Spare") << "not looked for before the retry is due";
  out->pollDevices(t0 + std::chrono::milliseconds(3600));
  ASSERT_TRUE(out->isPlaying());
  EXPECT_EQ(out->device()->output()->deviceName(), "Desk");
  EXPECT_EQ(log.lines("audio device 'Desk' is back"), 1) << log.text();
  null().step(2);
  EXPECT_EQ(null().capturedOutput(0)[2 * 700], kDeckA.left);

  // Both gone: nothing plays; the first to come back is played on.
  null().unplug(0);
  null().unplug(1);
  out->pollDevices(t0 + std::chrono::seconds(10));
  EXPECT_FALSE(out->isPlaying());
  EXPECT_EQ(out->device(), nullptr);
  null().plugIn(0);
  out->pollDevices(t0 + std::chrono::seconds(12));
  ASSERT_TRUE(out->isPlaying());
  EXPECT_EQ(out->device()->output()->deviceName(), "Desk");
  EXPECT_EQ(log.lines("the main audio device 'Desk' went away"), 2) << "once for each loss";
}

// A second device for the headphones, at its own rate and with 16-bit samples: the headphone
// bus goes there (stretched to its rate, within full scale) and no longer to the main device.
TEST_F(QVAudioMultiOutputTest, SeparateHeadphoneDevicePlaysTheHeadphoneBus) {
  struct Case {
    float deckLeft;
    char const* what;
  };
  for (Case c : {Case{kDeckA.left, "normal level"}, Case{1.5f, "over full scale"}}) {
    auto main = device(2, 0, 512);
    main.name = "Main";
    auto phones = stepped(48000, 480);
    phones.name = "Phones";
    phones.int16 = true;
    phones.defaultDevice = false;
    phones.inputChannels = 0;
    phones.captureFrames = 200 * 480;
    useDevices({main, phones});
    Engine engine;
    engine.deckA.set(c.deckLeft, kDeckA.right);
    auto out = makeOutput(engine);
    open(*out, 0, -1, 512);
    out->updateRoutingForOutputDeck(0, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(out->updateHeadphoneDevice(1, 480), 1);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(out->headphoneDevice(), nullptr);
    EXPECT_EQ(out->headphoneChannels(), 2);
    out->updateRoutingForOutputHeadphones(1);
    EXPECT_EQ(out->outputRouteHeadphones(), (Route{0, 1}));

    rtcheck::resetViolations();
    null().step(200);
    EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
    std::vector<float> mainOut = null().capturedOutput(0);
    std::vector<float> phonesOut = null().capturedOutput(1);
    ASSERT_EQ(phonesOut.size(), 200u * 480 * 2);
    for (size_t f = 1000; f < mainOut.size() / 2; f += 101)
      ASSERT_EQ(mainOut[2 * f], std::min(c.deckLeft, 1.0f)) << c.what << ": no headphones on the main device, " << f;
    float expectedLeft = c.deckLeft > 1.0f ? 1.0f : engine.phones().left;
    for (size_t f = 1000; f < phonesOut.size() / 2; f += 7) {
      ASSERT_NEAR(phonesOut[2 * f], expectedLeft, 2.0 / 32768) << c.what << ", frame " << f;
      ASSERT_NEAR(phonesOut[2 * f + 1], engine.phones().right, 2.0 / 32768) << c.what << ", frame " << f;
    }
    testing::internal::CaptureStdout();
    out.reset();
    testing::internal::GetCapturedStdout();
    freeScanAudioDevices();
  }
}

// The headphone device goes away and comes back; the main device plays on throughout, and the
// headphone mix never moves to it. Closing the headphone device brings the bus home.
TEST_F(QVAudioMultiOutputTest, ALostHeadphoneDeviceIsWaitedFor) {
  auto main = device(2, 0, 512);
  main.name = "Main";
  auto phones = device(2, 0, 512);
  phones.name = "Phones";
  phones.defaultDevice = false;
  useDevices({main, phones});
  LogCapture log;
  Engine engine;
  auto out = makeOutput(engine);
  open(*out, 0, -1, 512);
  out->updateRoutingForOutputDeck(0, 1);
  testing::internal::CaptureStdout();
  out->updateHeadphoneDevice(1, 512);
  out->updateRoutingForOutputHeadphones(1);
  auto const t0 = std::chrono::steady_clock::now();
  null().unplug(1);
  out->pollDevices(t0);
  EXPECT_EQ(log.lines("the headphone audio device 'Phones' went away"), 1) << log.text();
  EXPECT_EQ(out->headphoneDevice(), nullptr);
  EXPECT_TRUE(out->isPlaying());
  EXPECT_EQ(out->device()->output()->deviceName(), "Main");
  null().step(3);
  EXPECT_EQ(null().capturedOutput(0)[2 * 1000], kDeckA.left) << "no headphones on the main device meanwhile";

  null().plugIn(1);
  out->pollDevices(t0 + std::chrono::seconds(2));
  ASSERT_NE(out->headphoneDevice(), nullptr);
  EXPECT_TRUE(out->headphoneDevice()->isPlaying());
  EXPECT_EQ(log.lines("headphone audio device 'Phones' is back"), 1) << log.text();

  out->updateHeadphoneDevice(-1, 512);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(out->headphoneDevice(), nullptr);
  out->updateRoutingForOutputHeadphones(3);  // mono on the right channel
  null().step(3);
  std::vector<float> played = null().capturedOutput(0);
  EXPECT_NEAR(played.back(), kDeckA.right + 0.5f * (engine.phones().left + engine.phones().right), 1e-6);
}

// The system's default device is the headphone device: the master stands in elsewhere.
TEST_F(QVAudioMultiOutputTest, TheStandInIsNeverTheHeadphoneDevice) {
  auto main = device(2, 0);
  main.name = "Main";
  main.defaultDevice = false;
  auto phones = device(2, 0);
  phones.name = "Phones";
  auto other = device(2, 0);
  other.name = "Other";
  other.defaultDevice = false;
  useDevices({main, phones, other});
  Engine engine;
  auto out = makeOutput(engine);
  open(*out, 0, -1, 512);
  testing::internal::CaptureStdout();
  ASSERT_EQ(out->updateHeadphoneDevice(1, 512), 1);
  null().unplug(0);
  out->pollDevices(std::chrono::steady_clock::now());
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(out->isPlaying());
  EXPECT_EQ(out->device()->output()->deviceName(), "Other");
  ASSERT_NE(out->headphoneDevice(), nullptr);
  EXPECT_TRUE(out->headphoneDevice()->isPlaying()) << "the headphones play on";
}

}  // namespace
