// The deck's requests: made on control threads, taken by the audio thread in the order they
// were made, none lost. A request made while a load is pending waits for the open (play,
// cue, pitch, sync) or is refused (what aims at the old track's points); requests from several
// threads at once all take effect, in each thread's order, without the audio thread locking
// or allocating.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

#include "common/RealtimeCheck.h"
#include "dsp/deck/CSoundSource.h"
#include "tests/dsp/deck/DeckTestSupport.h"
#include "tests/support/SanitizerSlowdown.h"

using namespace deck_test;

namespace {

constexpr int kToneFrames = 60 * 44100;
// Decoding the whole tone takes real time, a sanitizer build several times as long.
constexpr int kDecodeWaitMs = testsupport::scaledWaitMs(20000);

// A loud 441 Hz tone (100 frames a period), the right channel at half the level.
TestTrack requestsTone(int frames = kToneFrames) {
  TestTrack track;
  track.frames = frames;
  track.pcm.resize(2 * size_t(frames));
  for (int i = 0; i < frames; ++i) {
    auto const v = short(std::lrint(12000.0 * std::sin(2.0 * 3.141592653589793 * i / 100.0)));
    track.pcm[2 * size_t(i)] = v;
    track.pcm[2 * size_t(i) + 1] = short(v / 2);
  }
  return track;
}

std::vector<float> renderRequests(CSoundSource& deck, int frames) {
  std::vector<float> out(2 * size_t(frames));
  rtcheck::ScopedAudioCallback marked;
  deck.BeforeGetSamples(0);
  deck.GetSamples(out.data(), frames);
  return out;
}

float peakOf(std::vector<float> const& v) {
  float p = 0.0f;
  for (float x : v) p = std::max(p, std::fabs(x));
  return p;
}

// Periods of the left channel from its rising zero crossings, in frames.
double period(std::vector<float> const& stereo) {
  std::vector<double> crossings;
  for (size_t i = 2; i < stereo.size(); i += 2) {
    float const a = stereo[i - 2], b = stereo[i];
    if (a < 0.0f && b >= 0.0f) crossings.push_back(double(i / 2 - 1) + a / (a - b));
  }
  if (crossings.size() < 2) return 0.0;
  return (crossings.back() - crossings.front()) / double(crossings.size() - 1);
}

// Stops and joins a test's threads on every way out of it: a failed assertion then reports,
// where a thread left joinable would end the process.
class ThreadsJoinedOnExit {
 public:
  ThreadsJoinedOnExit(std::atomic<bool>& stop, std::initializer_list<std::thread*> threads)
      : stop_(stop), threads_(threads) {}
  ~ThreadsJoinedOnExit() {
    stop_ = true;
    for (std::thread* t : threads_) {
      if (t->joinable()) t->join();
    }
  }
  ThreadsJoinedOnExit(ThreadsJoinedOnExit const&) = delete;
  ThreadsJoinedOnExit& operator=(ThreadsJoinedOnExit const&) = delete;

 private:
  std::atomic<bool>& stop_;
  std::vector<std::thread*> threads_;
};

}  // namespace

// Play pressed 0, 10 and 50 ms after Load, while a device plays: the track is heard. Held in
// its open, the load is surely still pending when Play comes.
TEST(CSoundSourceRequestsTest, PlayPressedJustAfterLoadIsHeard) {
  struct Case {
    int delayMs;
    bool holdOpen;
  };
  for (Case const c : {Case{0, false}, Case{10, false}, Case{50, false}, Case{10, true}}) {
    SCOPED_TRACE(testing::Message() << c.delayMs << " ms" << (c.holdOpen ? ", open held" : ""));
    DeckFixture f;
    f.deck->setAutoCueEnabled(false);
    std::string const path = f.addTrack("tone.wav", requestsTone());
    AudioThread audio(*f.deck);
    f.library->holdOpen = c.holdOpen;
    ASSERT_EQ(f.load(path), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
    f.deck->PlayPause(1);
    if (c.holdOpen) {
      EXPECT_TRUE(f.deck->isLoadPending());
      f.library->holdOpen = false;
    }
    EXPECT_TRUE(waitFor([&] { return audio.peak() > 0.3f; }, 10000)) << "peak " << audio.peak();
    EXPECT_TRUE(waitFor([&] { return f.deck->GetCurrentPos() > 44100; }, 10000)) << f.deck->GetCurrentPos();
    EXPECT_EQ(f.probe().state().transport.playing, 1);
    EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
  }
}

struct PendingCase {
  char const* what;
  std::function<int(CSoundSource& deck, CSoundSource& other)> request;
  std::function<void(TDeckState const& s)> check;
};

// Each request is made while the open of a track is held; once the track is open the state
// shows what it did: the transport's requests were taken after the open, the points of the
// old track were refused.
TEST(CSoundSourceRequestsTest, RequestsMadeWhileALoadPendsWaitForTheOpenOrAreRefused) {
  TQVDatabaseTrack record;
  record.cues[2] = 3 * 44100;
  std::vector<PendingCase> const cases = {
      {"play", [](CSoundSource& d, CSoundSource&) { return d.PlayPause(1), 1; },
       [](TDeckState const& s) { EXPECT_EQ(s.transport.playing, 1); }},
      {"pitch", [](CSoundSource& d, CSoundSource&) { return d.SetPitch(800), 1; },
       [](TDeckState const& s) {
         EXPECT_EQ(s.transport.pitch, 800) << "the open's reset came first";
         EXPECT_DOUBLE_EQ(s.transport.targetSpeed, 1.08);
       }},
      {"hot cue", [](CSoundSource& d, CSoundSource&) { return d.SetCurrentCue(2), d.CUEplay(), 1; },
       [](TDeckState const& s) {
         EXPECT_EQ(s.cues.selected, 2);
         EXPECT_EQ(s.transport.playing, 1);
         EXPECT_GE(s.transport.position, 3 * 44100) << "played from the new track's cue";
       }},
      {"sync", [](CSoundSource& d, CSoundSource& other) { return d.SyncDeckToOtherDeck(&other); },
       [](TDeckState const& s) { EXPECT_EQ(s.transport.playing, 1) << "a sync starts the deck"; }},
      {"loop", [](CSoundSource& d, CSoundSource&) { return d.DoLoopFixed(64, false) == 0 ? 1 : 0; },
       [](TDeckState const& s) { EXPECT_EQ(s.loops.active, 0); }},
      {"jump", [](CSoundSource& d, CSoundSource&) { return d.SkipBarNext(), 1; },
       [](TDeckState const& s) { EXPECT_LT(s.transport.position, 44100); }},
      {"cue point", [](CSoundSource& d, CSoundSource&) { return d.setCuePos(5000, 3), 1; },
       [](TDeckState const& s) { EXPECT_EQ(s.cues.frames[3], 0) << "the point was the old track's"; }},
  };
  for (PendingCase const& c : cases) {
    SCOPED_TRACE(c.what);
    DeckFixture other(1);
    DeckFixture f;
    f.deck->setAutoCueEnabled(false);
    std::string const path = f.addTrack("tone.wav", requestsTone());
    f.library->holdOpen = true;
    record.tag(TagFieldTypes::fnam) = QVString::fromUtf8(path);
    ASSERT_EQ(f.load(path, &record), 1);
    ASSERT_TRUE(waitFor([&] { return f.library->opens.load() > 0; }));
    renderRequests(*f.deck, 64);  // the audio thread knows of the load
    EXPECT_EQ(c.request(*f.deck, *other.deck), 1);
    renderRequests(*f.deck, 64);  // and takes the request while the load pends
    f.library->holdOpen = false;
    ASSERT_TRUE(waitFor([&] { return f.deck->GetLength() == kToneFrames; }, kDecodeWaitMs));
    ASSERT_TRUE(waitFor([&] { return f.deck->GetLoadingProgressPercent() == 100; }, kDecodeWaitMs));
    for (int i = 0; i < 4; ++i) renderRequests(*f.deck, 441);
    TDeckState const s = f.probe().published();
    EXPECT_FALSE(s.track.loadPending);
    EXPECT_EQ(f.probe().takenRequests(), f.probe().postedRequests()) << "every request was taken";
    c.check(s);
  }
}

// Three control threads at once while the deck plays and loads a second track: the pitch from
// one, cue points, loops and beat jumps from another, play, pause and sync from the third. The
// audio thread never locks or allocates; every request is taken; each thread's pitch and cue
// points arrive in its order (the published values only ever grow, but for the reset of the
// open); and what is heard at the end is the last pitch asked for.
TEST(CSoundSourceRequestsTest, RequestsFromThreeThreadsAllTakeEffectInOrder) {
  DeckFixture other(1);
  DeckFixture f;
  f.deck->setAutoCueEnabled(false);
  std::string const first = f.addTrack("first.wav", requestsTone());
  std::string const second = f.addTrack("second.wav", requestsTone());
  ASSERT_TRUE(f.loadAndWait(first));
  ASSERT_TRUE(waitFor([&] { return f.deck->GetLoadingProgressPercent() == 100; }, kDecodeWaitMs));
  renderRequests(*f.deck, 64);  // the first track's open taken
  DeckProbe probe = f.probe();

  constexpr int kSteps = 400;
  std::atomic<bool> stop{false};
  std::atomic<int> pitchFaults{0}, cueFaults{0}, opensSeen{0};
  auto pace = [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); };
  // The pitch and the cue points start with the load request, so that some meet it pending
  // and some come after the open, whatever the threads' pace.
  std::atomic<bool> loadMade{false};
  auto afterTheLoadRequest = [&] { waitFor([&] { return loadMade.load(); }); };
  std::thread audio, pitcher, cuer, player;
  ThreadsJoinedOnExit joined(stop, {&audio, &pitcher, &cuer, &player});
  rtcheck::resetViolations();
  audio = std::thread([&] {
    int lastPitch = 0, lastCue = 0;
    uint32_t lastOpens = probe.published().track.opens;
    while (!stop.load()) {
      renderRequests(*f.deck, 256);
      TDeckState const s = probe.published();
      if (s.track.opens != lastOpens) {
        // The open resets the pitch; the new track brings its own (empty) cue points.
        lastOpens = s.track.opens;
        lastPitch = 0;
        lastCue = 0;
        ++opensSeen;
      }
      if (s.transport.pitch < lastPitch) ++pitchFaults;
      if (s.cues.frames[4] < lastCue) ++cueFaults;
      lastPitch = s.transport.pitch;
      lastCue = s.cues.frames[4];
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  pitcher = std::thread([&] {
    afterTheLoadRequest();
    for (int i = 1; i <= kSteps; ++i, pace()) f.deck->SetPitch(i);
  });
  cuer = std::thread([&] {
    afterTheLoadRequest();
    for (int i = 1; i <= kSteps; ++i, pace()) {
      f.deck->setCuePos(1000 + i, 4);
      if (i % 4 == 0) f.deck->DoLoopFixed(32, false);
      if (i % 4 == 2) f.deck->ExitLoop(1);
      if (i % 16 == 1) f.deck->SkipBeatNext();
    }
  });
  player = std::thread([&] {
    for (int i = 1; i <= kSteps; ++i, pace()) {
      f.deck->PlayPause(i % 3 == 0 ? 0 : 1);
      if (i % 50 == 0) f.deck->SyncDeckToOtherDeck(other.deck.get());
      if (i == kSteps / 8) {
        EXPECT_EQ(f.load(second), 1);
        loadMade = true;
      }
    }
    f.deck->PlayPause(1);
  });
  pitcher.join();
  cuer.join();
  player.join();
  // The last requests taken, the last track open and decoded.
  ASSERT_TRUE(waitFor([&] { return probe.takenRequests() == probe.postedRequests() && !f.deck->isLoadPending(); }));
  ASSERT_TRUE(waitFor([&] { return f.deck->GetLoadingProgressPercent() == 100; }, kDecodeWaitMs));
  f.deck->ExitLoop(1);
  ASSERT_TRUE(waitFor([&] { return probe.takenRequests() == probe.postedRequests(); }));
  stop = true;
  audio.join();

  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
  EXPECT_EQ(pitchFaults.load(), 0);
  EXPECT_EQ(cueFaults.load(), 0);
  EXPECT_EQ(opensSeen.load(), 1);
  TDeckState const s = probe.published();
  EXPECT_EQ(f.deck->GetFileName().toStdString(), second);
  EXPECT_EQ(s.transport.playing, 1);
  EXPECT_EQ(s.loops.active, 0);
  // The last pitch asked for, though some waited for the open; the last cue point, unless
  // every one after the load request came before the open and was refused as the old track's.
  EXPECT_EQ(s.transport.pitch, kSteps);
  EXPECT_TRUE(s.cues.frames[4] == 1000 + kSteps || s.cues.frames[4] == 0) << s.cues.frames[4];
  // Heard at the last pitch: 100-frame periods played 1.04 times as fast. The test's audio
  // thread runs faster than real time, so under a slow build it may have reached the end of
  // the tone: listen from its middle.
  f.deck->SetPositionAsync(30 * 44100.0);
  for (int i = 0; i < 20; ++i) renderRequests(*f.deck, 441);
  std::vector<float> heard = renderRequests(*f.deck, 4410);
  EXPECT_GT(peakOf(heard), 0.3f);
  EXPECT_NEAR(period(heard), 100.0 / 1.04, 0.2);
}
