#include "main_dj/engine/QVAudioEngine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "codecs/QVAudioBroadcast.h"
#include "common/RealtimeCheck.h"
#include "dsp/deck/CSoundSource.h"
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
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TimecodeDecoderDouble.h"

namespace {

using namespace enginesounds;

constexpr double kEngineTempo = 120.0;
constexpr float kClickAmplitude = 0.5f;
constexpr int kEngineTrackSeconds = 20;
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
 public:
  void SetUp() override {
    timecodedouble::reset();  // the live inputs' decoders: the stand-in until the real ones exist
    clickPath = dir.file("click.wav");
    int const beat = beatFrames(kEngineTempo);
    ASSERT_TRUE(writeWav(clickPath, kEngineTrackSeconds * kRate, [beat](int f) { return clickTrack(f, beat, kClickAmplitude); }));
    previewPath = dir.file("preview.wav");
    ASSERT_TRUE(writeWav(previewPath, 20 * kRate, [](int f) { return tone(f, kPreviewHz, kPreviewAmplitude); }));
    for (int f = 0; f < kRate; ++f)
      for (int c = 0; c < 2; ++c) samplerSound.push_back(tone(f, kSamplerHz, kSamplerAmplitude));
  }

  static bool loadDeckA(QVAudioEngine& engine, std::string const& path) {
    return loadWholeTrack(engine.deck(0), path);
  }

  // What the application's preference replay and the DJ would do: master, decks and samplers
  // on one stereo pair (the fully internal mode), the headphones on the second pair, the
  // limiter on, the master recorded; deck A playing the click track with the crossfader on its
  // side, a sampler looping and a track in the pre-listen player.
  void startPlaying(QVAudioEngine& engine, int headphonesRoute) {
    ASSERT_TRUE(loadDeckA(engine, clickPath)) << "deck A did not load the click track";
    QVAudioMultiOutput& out = engine.output();
    out.updateRoutingForOutputDeck(0, 1);
    out.updateRoutingForOutputDeck(1, 1);
    out.updateRoutingForOutputSamplerMic(1);
    out.updateRoutingForOutputHeadphones(headphonesRoute);
    out.setLimiter(true);
    tap.engine = &engine;
    out.setAudioRecordingCallback(&TapCounter::call, &tap);
    recordingPath = dir.file("master.wav");
    tapBeforeRecordingStart = tap.frames.load();
    ASSERT_TRUE(out.startRecording(recordingPath.c_str()));
    tapAfterRecordingStart = tap.frames.load();

    QVSamplerPlayer& sampler = engine.sampler(0);
    ASSERT_EQ(sampler.Open(samplerSound.data(), static_cast<int>(samplerSound.size() / 2)), 1);
    sampler.SetLooping(1);
    sampler.SetPlaying(1);
    ASSERT_EQ(engine.preview().OpenFileName(QVString::fromUtf8(previewPath)), 1);
    engine.preview().SetPlaying(1);
    engine.mixer().SetCrossfaderPosition(0);
    engine.deck(0).PlayPause(1);
  }

  TempDir dir;
  std::string clickPath, previewPath, recordingPath;
  // The tap's count around the recording's start: opening the file takes its time, during which
  // the device plays on.
  long tapBeforeRecordingStart = 0, tapAfterRecordingStart = 0;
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

TEST_F(QVAudioEngineTest, TeardownUnloadsTheDecksAndLeavesNothingListed) {
  {
    QVAudioEngine engine(QVString::fromUtf8(dir.path().string()), nullptr);
    ASSERT_TRUE(loadDeckA(engine, clickPath));
    EXPECT_TRUE(engine.closeAllOpenedDecks());
    EXPECT_EQ(engine.deck(0).GetLength(), 0);
    EXPECT_TRUE(engine.deck(0).isClosed());
    EXPECT_TRUE(engine.closeAllOpenedDecks()) << "nothing left to close";
    ASSERT_TRUE(loadDeckA(engine, clickPath));  // the destructor unloads it
  }
  EXPECT_EQ(MixerChannelsCount(), -1);
  EXPECT_EQ(QVSamplerPlayer::getTotalSamplers(), 0);
}

// Deck A's click track as heard in one channel from frame `from` on: a click every beat of
// 120 BPM to the frame, each at the level the track has (the deck, its strip at neutral, the
// full fader and crossfader, the master at 0 dB and the limiter leave it as it is).
void expectClicks(std::vector<float> const& interleaved, int channels, int channel, long from, char const* where) {
  std::vector<float> tail(interleaved.begin() + from * channels, interleaved.end());
  std::vector<long> starts = clickStarts(tail, channels, channel, 0.2f);
  // The window may cut the first and the last click.
  ASSERT_GE(starts.size(), 6u) << where;
  starts = std::vector<long>(starts.begin() + 1, starts.end() - 1);
  for (size_t i = 1; i < starts.size(); ++i)
    EXPECT_NEAR(starts[i] - starts[i - 1], beatFrames(kEngineTempo), 1) << where << ", click " << i;
  for (long start : starts) {
    float peak = 0.0f;
    for (long f = start; f < start + kClickFrames && size_t(f * channels + channel) < tail.size(); ++f)
      peak = std::max(peak, std::fabs(tail[size_t(f * channels + channel)]));
    // The sampler's quiet tone rides under every click.
    EXPECT_NEAR(peak, kClickAmplitude, 0.05f + kSamplerAmplitude) << where << ", click at " << start;
  }
}

// What one run on a device left behind.
struct Heard {
  uint64_t violations = 0;
  std::string lastViolation;
  long tapFrames = 0;
  // What the tap heard while the recording surely ran (from the end of its start to the
  // beginning of its stop) and while it may have (from the beginning of its start to the end of
  // its stop, the file's completion included).
  long tapFramesSurelyRecorded = 0;
  long tapFramesAtMostRecorded = 0;
  bool recordingWriteFailed = false;  // a ring overflow or a drain that found nothing
  double wallSeconds = 0.0;
  double deviceSeconds = 0.0;  // by the device's own clock, where the test can read it
  std::vector<float> recorded;  // the master recording, interleaved stereo
  TDSPAudioFormat format;
  bool recordingRead = false;
};

// A device's own clock: the frames it has run, and its rate.
struct DeviceClock {
  std::function<long()> frames;
  double rate = 0.0;
};

// The paced null device keeps to the schedule it started on (by `startedBy`): a block delayed on
// a loaded machine (while deck A loads, say) is followed by others back to back until it has
// caught up, as a sound card's driver refills its buffer after a stall. A timed listening that
// began during the catch-up would count the backlog as speed, so it begins once the device is
// within two blocks of its schedule (up to 10 s). Nothing to wait for on other devices.
void awaitNullDeviceOnSchedule(std::chrono::steady_clock::time_point startedBy, int frames, double rate) {
  auto const& null = platform::NullAudioBackend::instance();
  if (!null.enabled()) return;
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto behind = [&] {
    double const scheduled = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedBy).count();
    return scheduled - double(null.blocksDelivered() * frames) / rate;
  };
  while (behind() > 2.0 * frames / rate && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Opens device `index`, starts playing and lets the device run until the engine played
// `seconds` of audio: a loaded machine may take longer than that on the wall clock.
Heard run(QVAudioEngineTest& t, QVAudioEngine& engine, int index, int frames, int headphonesRoute, int seconds,
          DeviceClock const& clock = {}) {
  Heard heard;
  testing::internal::CaptureStdout();
  engine.output().updateAudioDevices(index, -1, frames, nullptr, 0);
  // The device started before this: its schedule had begun, so what it owes is never overstated.
  auto const startedBy = std::chrono::steady_clock::now();
  std::string const opened = testing::internal::GetCapturedStdout();
  EXPECT_NE(engine.output().device(), nullptr) << opened;
  if (engine.output().device() == nullptr) return heard;
  t.startPlaying(engine, headphonesRoute);
  if (testing::Test::HasFatalFailure()) return heard;
  awaitNullDeviceOnSchedule(startedBy, frames, engine.output().device()->output()->outputRate());
  platform::NullAudioBackend::instance().resetLongestLateness();
  rtcheck::resetViolations();
  long const tapBefore = t.tap.frames.load();
  long const deviceBefore = clock.frames ? clock.frames() : 0;
  auto const start = std::chrono::steady_clock::now();
  auto const deadline = start + std::chrono::seconds(4 * seconds);
  while (t.tap.frames.load() - tapBefore < seconds * kRate && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  heard.violations = rtcheck::violationCount();
  heard.lastViolation = rtcheck::lastViolation();
  heard.tapFrames = t.tap.frames.load() - tapBefore;
  heard.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (clock.frames) heard.deviceSeconds = double(clock.frames() - deviceBefore) / clock.rate;
  heard.recordingWriteFailed = engine.output().recordingWriteFailed();
  heard.tapFramesSurelyRecorded = t.tap.frames.load() - t.tapAfterRecordingStart;
  engine.output().stopRecording();
  heard.tapFramesAtMostRecorded = t.tap.frames.load() - t.tapBeforeRecordingStart;
  heard.recordingRead = readWav16(t.recordingPath, heard.recorded, heard.format);
  return heard;
}

// The checks that hold on every device: the audio thread kept the real-time rule, the engine
// ran at its own rate on the device's clock, and the master recording is a valid file of the
// master mix with the sampler in it.
void expectHeardOnTheMaster(Heard const& heard) {
  EXPECT_EQ(heard.violations, 0u) << heard.lastViolation;
  // About 44100 engine frames a second of the device's clock (the wall clock where the test
  // cannot read the device's); an unpaced run would deliver many times more. A JACK dummy
  // server that wakes too late for a period skips it (a loaded machine, more so where the system
  // refuses it real-time priority): its own clock does too.
  double const perSecond = double(heard.tapFrames) / (heard.deviceSeconds > 0 ? heard.deviceSeconds : heard.wallSeconds);
  EXPECT_GT(perSecond, 0.65 * kRate);
  EXPECT_LT(perSecond, 1.05 * kRate);
  ASSERT_TRUE(heard.recordingRead);
  EXPECT_EQ(heard.format.sampleRate, kRate);
  long const frames = long(heard.recorded.size() / 2);
  // Over the same span as the recording: a loaded machine can take its time between starting
  // the recording and the timed listening, and between that and the stop; and over the start
  // and the stop themselves, the device plays on while the file opens and completes.
  double const recordedSeconds = double(frames) / kRate;
  std::string const spans = "tap heard " + std::to_string(double(heard.tapFramesSurelyRecorded) / kRate) +
                            " s while surely recording, " +
                            std::to_string(double(heard.tapFramesAtMostRecorded) / kRate) +
                            " s from the start's beginning to the stop's end; write error latched: " +
                            (heard.recordingWriteFailed ? "yes" : "no");
  EXPECT_GE(recordedSeconds, double(heard.tapFramesSurelyRecorded) / kRate - 0.2) << "every frame the tap heard; " << spans;
  EXPECT_LE(recordedSeconds, double(heard.tapFramesAtMostRecorded) / kRate + 0.2) << "nothing the tap did not; " << spans;
  // The checks below look at the last four seconds; a device that skipped periods on a loaded
  // machine may have recorded less.
  ASSERT_GE(frames, 4L * kRate) << "too little recorded to listen to";
  for (int c : {0, 1})
    EXPECT_NEAR(toneAmplitude(heard.recorded, 2, c, frames - 2 * kRate, 2 * kRate, kSamplerHz), kSamplerAmplitude,
                0.005);
  // A slow server may leave less than four seconds recorded: the window starts no earlier than
  // the recording.
  expectClicks(heard.recorded, 2, 0, std::max(0L, frames - 4 * kRate), "the master recording");
}

// The tenths of a second, from `from` on, in which one channel lacks the pre-listen tone.
std::vector<double> tenthsWithoutThePreListenTone(std::vector<float> const& interleaved, int channels, int channel,
                                                  long from) {
  long const frames = long(interleaved.size()) / channels;
  std::vector<double> silent;
  for (long at = from; at + kRate / 10 <= frames; at += kRate / 10)
    if (toneAmplitude(interleaved, channels, channel, at, kRate / 10, kPreviewHz) < kPreviewAmplitude / 2)
      silent.push_back(double(at - from) / kRate);
  return silent;
}

std::string listed(std::vector<double> const& seconds) {
  std::string text;
  for (double s : seconds) text += " " + std::to_string(s).substr(0, 4);
  return text.empty() ? " none" : text;
}

// The engine plays for real on the paced null device, a sound card's stand-in that keeps
// time: deck A plays a click track to the master, a sampler loops alongside, the pre-listen
// player plays in the headphones, the master is recorded, and the audio thread neither
// allocates nor locks.
TEST_F(QVAudioEngineTest, PlaysOnThePacedNullDevice) {
  auto device = stepped(44100, 256);
  device.paced = true;
  device.outputChannels = 4;
  device.captureFrames = 8 * kRate;
  useDevices({device});
  QVAudioEngine engine(QVString::fromUtf8(dir.path().string()), nullptr);
  Heard const heard = run(*this, engine, 0, 256, 2, 5);
  expectHeardOnTheMaster(heard);

  // What reached the device in the last four seconds, read once it has stopped: the sampler on
  // the master pair, the pre-listen track only in the headphones, where the samplers are heard
  // at their cue fader.
  testing::internal::CaptureStdout();
  engine.output().updateAudioDevices(-1, -1, 256, nullptr, 0);
  testing::internal::GetCapturedStdout();
  std::vector<float> const out = platform::NullAudioBackend::instance().capturedOutput();
  ASSERT_GE(out.size(), size_t(4 * 4 * kRate));
  long const from = long(out.size() / 4) - 4 * kRate;
  expectClicks(out, 4, 0, from, "the device's master pair");
  expectClicks(out, 4, 1, from, "the device's master pair");
  for (int c : {0, 1}) {
    EXPECT_NEAR(toneAmplitude(out, 4, c, from, 4 * kRate, kSamplerHz), kSamplerAmplitude, 0.005) << c;
    EXPECT_LT(toneAmplitude(out, 4, c, from, 4 * kRate, kPreviewHz), 0.001) << c;
  }
  for (int c : {2, 3})
    EXPECT_NEAR(toneAmplitude(out, 4, c, from, 4 * kRate, kSamplerHz), kSamplerAmplitude * 0.909, 0.005) << c;
  // The pre-listen track streams through a ring of one to two seconds that its reader tops up
  // every 300 ms; everything else plays from memory. After a stall the device catches up with
  // blocks back to back, faster than the reader refills, and a stall of more than about 0.7 s
  // can drain the ring, which the player rightly answers with silence. So the tone is held whole
  // unless the device fell half a second behind; then it sounds at its level, and is missing no
  // longer than the stall and a tenth either side.
  double const stall = platform::NullAudioBackend::instance().longestLatenessSeconds();
  std::vector<double> const silent = tenthsWithoutThePreListenTone(out, 4, 2, from);
  std::string const said = "; the device's longest stall " + std::to_string(stall) +
                           " s; tenths of a second without the tone, from the window's start (s):" + listed(silent);
  if (stall < 0.5) {
    for (int c : {2, 3})
      EXPECT_NEAR(toneAmplitude(out, 4, c, from, 4 * kRate, kPreviewHz), kPreviewAmplitude, 0.01) << c << said;
  } else {
    for (int c : {2, 3}) EXPECT_NEAR(loudestToneAmplitude(out, 4, c, from, kPreviewHz), kPreviewAmplitude, 0.01) << c;
    EXPECT_LE(0.1 * double(silent.size()), stall + 0.2) << said;
    std::printf("%s\n", said.c_str() + 2);
  }
}

// A JACK server of the test's own at 48 kHz (the dummy driver, paced by the server's clock):
// the engine keeps its 44.1 kHz through the device layer's rate stretch.
TEST_F(QVAudioEngineTest, PlaysOnAJackServerAt48kHz) {
  JackServer server(std::string("velmorant-engine"));
  if (!server.started()) GTEST_SKIP() << "jackd is not installed";
  ASSERT_TRUE(server.waitReady()) << "the JACK server did not come up";
  setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
  platform::NullAudioBackend::instance().setEnabled(false);
  testing::internal::CaptureStdout();
  scanAudioDevices();
  std::string const scan = testing::internal::GetCapturedStdout();
  int jack = -1;
  for (int i = 0; i < getAudioDeviceTotal(0, 0); ++i)
    if (std::string(audioDevices()[i].maker).find("JACK") != std::string::npos) jack = i;
  ASSERT_GE(jack, 0) << scan;

  JackCycleCounter serverClock(server.name());
  ASSERT_TRUE(serverClock.running());
  QVAudioEngine engine(QVString::fromUtf8(dir.path().string()), nullptr);
  Heard const heard = run(*this, engine, jack, 512, 0, 5, {[&] { return serverClock.frames(); }, 48000.0});
  ASSERT_NE(engine.output().device(), nullptr);
  EXPECT_DOUBLE_EQ(engine.output().device()->output()->outputRate(), 48000.0);
  expectHeardOnTheMaster(heard);
}

// Polls the engine's devices every 50 ms until `done` holds or `seconds` have passed.
template <typename Done>
bool pollUntil(QVAudioEngine& engine, double seconds, Done done) {
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    engine.output().pollDevices();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Whether the recording tap hears engine frames again within `seconds`: a device just opened
// on a loaded machine may take its time over its first blocks.
bool heardWithin(TapCounter& tap, double seconds) {
  long const before = tap.frames.load();
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (tap.frames.load() == before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return tap.frames.load() > before;
}

// The JACK server goes away under a playing engine: the output stops claiming to play, the
// loss is logged once with the device's name, the null device stands in (no other is left),
// and once the server is back the engine plays on it again.
TEST_F(QVAudioEngineTest, LosesAndRegainsItsJackServer) {
  std::string const name = std::string("velmorant-lost");
  auto server = std::make_unique<JackServer>(name);
  if (!server->started()) GTEST_SKIP() << "jackd is not installed";
  ASSERT_TRUE(server->waitReady()) << "the JACK server did not come up";
  setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  auto& null = platform::NullAudioBackend::instance();
  null.setEnabled(false);
  auto standIn = stepped(44100, 512);
  standIn.paced = true;
  standIn.captureFrames = 0;
  null.configure({standIn});
  LogCapture log;
  testing::internal::CaptureStdout();
  scanAudioDevices();
  std::string const scan = testing::internal::GetCapturedStdout();
  int jack = -1;
  for (int i = 0; i < getAudioDeviceTotal(0, 0); ++i)
    if (std::string(audioDevices()[i].maker).find("JACK") != std::string::npos) jack = i;
  ASSERT_GE(jack, 0) << scan;
  std::string const jackName = audioDevices()[jack].name;

  QVAudioEngine engine(QVString::fromUtf8(dir.path().string()), nullptr);
  QVAudioMultiOutput& out = engine.output();
  testing::internal::CaptureStdout();
  out.updateAudioDevices(jack, -1, 512, nullptr, 0);
  std::string const opened = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(out.isPlaying()) << opened;
  tap.engine = &engine;
  out.setAudioRecordingCallback(&TapCounter::call, &tap);
  EXPECT_TRUE(heardWithin(tap, 10));

  server.reset();
  ASSERT_TRUE(pollUntil(engine, 10, [&] { return out.device() == nullptr || out.device()->output()->deviceName() != jackName; }))
      << "the loss was not noticed";
  EXPECT_EQ(log.lines("the main audio device '" + jackName + "' went away"), 1) << log.text();
  ASSERT_TRUE(out.isPlaying()) << "the null device stands in";
  EXPECT_EQ(out.device()->output()->deviceName(), standIn.name);
  EXPECT_TRUE(heardWithin(tap, 10)) << "the stand-in keeps the engine running";

  server = std::make_unique<JackServer>(name);
  ASSERT_TRUE(server->waitReady()) << "the JACK server did not come back";
  ASSERT_TRUE(pollUntil(engine, 10, [&] { return out.isPlaying() && out.device()->output()->deviceName() == jackName; }))
      << log.text();
  EXPECT_DOUBLE_EQ(out.device()->output()->outputRate(), 48000.0);
  EXPECT_EQ(log.lines("went away"), 1) << "logged once for the one loss";
  EXPECT_EQ(log.lines("audio device '" + jackName + "' is back"), 1) << log.text();
  EXPECT_TRUE(heardWithin(tap, 10)) << "playing on the server again";

  testing::internal::CaptureStdout();
  out.updateAudioDevices(-1, -1, 512, nullptr, 0);
  testing::internal::GetCapturedStdout();
}

}  // namespace
