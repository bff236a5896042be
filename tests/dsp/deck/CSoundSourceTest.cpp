// The deck's state, status codes and lifecycle, driven the way the application does: load
// requests from a control thread, the status code taken and reset like the GUI tick does, and
// GetSamples on a thread marked as the audio callback.
#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>

#include "common/RealtimeCheck.h"
#include "dsp/deck/CSoundSource.h"
#include "tests/dsp/deck/DeckTestSupport.h"
#include "tests/dsp/deck/LoadedDeck.h"
#include "tests/dsp/deck/RaisedCodes.h"
#include "tests/support/SanitizerSlowdown.h"

using namespace deck_test;

namespace {

std::vector<float> render(CSoundSource& deck, int frames) {
  std::vector<float> out(2 * size_t(frames), 1.0f);
  rtcheck::ScopedAudioCallback marked;
  deck.GetSamples(out.data(), frames);
  return out;
}

bool silent(std::vector<float> const& v) {
  return std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; });
}

}  // namespace

TEST(CSoundSourceTest, NewDeckIsEmptyAndRendersSilence) {
  DeckFixture f;
  CSoundSource& deck = *f.deck;
  EXPECT_EQ(deck.GetLength(), 0);
  EXPECT_EQ(deck.GetCurrentPos(), 0);
  EXPECT_EQ(DeckProbe(deck).statusCode(), 0);
  EXPECT_EQ(DeckProbe(deck).state().transport.pitch, 0);
  EXPECT_EQ(DeckProbe(deck).state().transport.speed, 1.0);
  EXPECT_EQ(CSoundSource::kFadeFrames, 441);
  EXPECT_EQ(DeckProbe(deck).state().cues.mode, 2);
  EXPECT_EQ(DeckProbe(deck).autoCueInThreshold(), -10.0f);
  EXPECT_EQ(DeckProbe(deck).autoCueOutThreshold(), -12.0f);
  EXPECT_EQ(DeckProbe(deck).state().transport.pendingPosition, -1.0);
  EXPECT_EQ(DeckProbe(deck).state().track.ready, 1);
  EXPECT_EQ(deck.GetCurrentBPM(), 0.0f);
  EXPECT_TRUE(deck.GetFileName().isEmpty());

  rtcheck::resetViolations();
  EXPECT_TRUE(silent(render(deck, 512)));
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
}

// 1 at the request, 2 at the open, 8 for blocks decoded while the code was handled, 16 and 32
// from the analysis. Gates make each code visible however the threads are scheduled: the open
// waits until the 1 was taken, block 1 until the 2 was taken, and the analysis (which takes
// the details lock right after raising 16) until the 16 was taken.
TEST(CSoundSourceTest, ShortTrackReportsLoadOpenProgressAnalysisAndReady) {
  // Declared before the deck: its threads may report until the deck is gone.
  std::mutex raisedLock;
  std::vector<int> raised;
  DeckFixture f;
  TestTrack track;
  track.frames = 5 * 44100;
  track.pcm = drumPcm({.bpm = 120, .seconds = 5});
  std::string path = f.addTrack("short.wav", track);
  f.library->holdOpen = true;
  f.library->holdReadsFromBlock = 1;

  // After the open, the single cell the tick reads keeps only the latest code, and a loaded
  // machine can look after 16 has replaced an 8: the later codes are taken as raised.
  f.deck->setStatusHook([&](int code) {
    std::lock_guard<std::mutex> guard(raisedLock);
    if (raised.empty() || code != 8 || raised.back() != 8) raised.push_back(code);
  });
  ASSERT_EQ(f.load(path), 1);
  std::vector<int> seen{f.deck->takeStatusCode()};
  f.library->holdOpen = false;
  ASSERT_TRUE(waitFor([&] { return f.library->waitingReads.load() > 0; }));
  // The 8 of block 0 came before the open ended; the read after it found the 2 unhandled.
  seen.push_back(f.deck->takeStatusCode());
  {
    std::lock_guard<std::mutex> analysis(f.probe().detailsLock());
    f.library->holdReadsFromBlock = -1;
    collectStatus(*f.deck, 16);
  }
  collectStatus(*f.deck, 32);
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  std::lock_guard<std::mutex> guard(raisedLock);
  std::vector<int> const afterOpen(std::find(raised.begin(), raised.end(), 2), raised.end());
  EXPECT_EQ(afterOpen, (std::vector<int>{2, 8, 16, 32}));
  EXPECT_EQ(f.deck->GetLength(), 5 * 44100);
  EXPECT_EQ(f.probe().keepWholeTrack(), 1);
}

TEST(CSoundSourceTest, UnhandledCodeIsOverwrittenByTheNext) {
  DeckFixture f;
  std::string path = f.addSilentTrack("a.wav", 2 * 44100);
  ASSERT_TRUE(f.loadAndWait(path));
  ASSERT_TRUE(f.waitAnalysed());
  EXPECT_EQ(f.probe().statusCode(), 32);  // 1, 2, 8 and 16 were never taken
}

// How long a test waits for a code the deck raises: a limit, not a measurement (the wait ends
// as the code comes). Opening a five-hour track on a loaded machine has taken over ten seconds.
constexpr int kCodeWaitMs = testsupport::scaledWaitMs(30000);

struct LengthCase {
  int frames;
  std::vector<int> codes;  // as the deck raises them, from the request on
  int keepWhole;
};

// Lengths around the two limits: kept whole below 30 minutes, refused at 20000 blocks. A long
// track is ready 100 ms after its open, before any analysis.
TEST(CSoundSourceTest, StatusSequenceDependsOnTrackLength) {
  for (LengthCase const& c : {LengthCase{79380000, {1, 2}, 1}, LengthCase{79380001, {1, 2, 32}, 0},
                              LengthCase{881999999, {1, 2, 32}, 0}, LengthCase{882000000, {1, 4}, 0},
                              LengthCase{0, {1, 4}, 0}}) {
    SCOPED_TRACE(c.frames);
    RaisedCodes raised;
    DeckFixture f;
    raised.listenTo(*f.deck);
    std::string path = f.addSilentTrack("long.wav", c.frames);
    QVCodecBase::OpenStruct request = openRequest(path);
    request.autoPlay = true;  // playing: far blocks are freed as the walk passes them
    ASSERT_EQ(f.deck->OpenFileName(&request, nullptr), 1);
    EXPECT_EQ(raised.until(c.codes.back(), kCodeWaitMs), c.codes);
    if (c.codes.back() == 32) {
      EXPECT_GE(raised.msBetween(2, 32), 100);
    }
    if (c.codes.back() == 4) {
      EXPECT_EQ(f.deck->GetLength(), 0);
      EXPECT_EQ(f.probe().opened(), 0);
    } else {
      EXPECT_EQ(f.deck->GetLength(), c.frames);
      EXPECT_EQ(f.probe().keepWholeTrack(), c.keepWhole);
      EXPECT_EQ(f.probe().blockCount(), (c.frames + 44099) / 44100);
    }
    f.deck->PlayPause(0);
    // The code is heard as it is raised, before the streaming thread has let the request go.
    ASSERT_TRUE(waitFor([&] { return !f.probe().loadRequested(); }));
    ASSERT_TRUE(f.loadAndWait("---$"));  // unload before the walk decodes everything
  }
}

TEST(CSoundSourceTest, SecondRequestWhileOnePendsIsRefused) {
  DeckFixture f;
  std::string first = f.addSilentTrack("first.wav", 44100);
  std::string second = f.addSilentTrack("second.wav", 44100);
  f.library->holdOpen = true;
  ASSERT_EQ(f.load(first), 1);
  ASSERT_TRUE(waitFor([&] { return f.library->opens.load() > 0; }));
  f.probe().setStatusCode(0);
  EXPECT_EQ(f.load(second), 0);
  EXPECT_EQ(f.probe().statusCode(), 0);  // nothing changed
  f.library->holdOpen = false;
  ASSERT_TRUE(waitFor([&] { return !f.probe().loadRequested(); }));
  EXPECT_EQ(f.deck->GetFileName().toStdString(), first);
}

TEST(CSoundSourceTest, UnloadNameEndsWithFailureAndAnEmptyDeck) {
  RaisedCodes raised;
  DeckFixture f;
  raised.listenTo(*f.deck);
  std::string path = f.addSilentTrack("a.wav", 3 * 44100);
  ASSERT_TRUE(f.loadAndWait(path));
  ASSERT_EQ(f.deck->GetLength(), 3 * 44100);
  // The old track's codes are all raised before the unload's are listened to.
  ASSERT_TRUE(f.waitAnalysed());
  raised.forget();
  ASSERT_EQ(f.load("---$"), 1);
  // The old track's walk may decode one more block (8) before it sees the request.
  EXPECT_EQ(raised.until(4, kCodeWaitMs), (std::vector<int>{1, 4}));
  EXPECT_EQ(f.deck->GetLength(), 0);
  EXPECT_EQ(f.probe().blockCount(), 0);
  EXPECT_EQ(f.probe().displayLength(), 0);
  EXPECT_FALSE(f.probe().isBlockPresent(0));
  EXPECT_TRUE(f.deck->GetFileName().isEmpty());
  EXPECT_TRUE(f.probe().closed());
}

// What is in the cache is heard at speed 1, scaled by 3.0e-5; a
// block that is not in the cache makes the whole callback silent. No allocation, lock or log.
TEST(CSoundSourceTest, GetSamplesReadsTheCacheOrRendersSilence) {
  DeckFixture f;
  TestTrack track;
  track.frames = 3 * 44100;
  track.pcm.resize(2 * size_t(track.frames));
  for (size_t i = 0; i < track.pcm.size(); ++i) track.pcm[i] = short(int(i % 2000) - 1000);
  std::string path = f.addTrack("a.wav", track);
  f.deck->setAutoCueEnabled(false);
  f.library->holdReadsFromBlock = 2;
  ASSERT_TRUE(f.loadAndWait(path));
  ASSERT_TRUE(waitFor([&] { return f.probe().isBlockPresent(1); }));
  f.deck->PlayPause(1);

  rtcheck::resetViolations();
  f.deck->SetPositionAsync(44100 - 100);  // across the boundary of blocks 0 and 1
  std::vector<float> out = render(*f.deck, 441);
  // After the rise from the pause, the cache as is.
  for (int i = CSoundSource::kJumpFadeFrames; i < 441; ++i) {
    size_t source = 2 * size_t(44100 - 100 + i);
    ASSERT_FLOAT_EQ(out[2 * i], track.pcm[source] * 3.0e-5f) << i;
    ASSERT_FLOAT_EQ(out[2 * i + 1], track.pcm[source + 1] * 3.0e-5f) << i;
  }
  EXPECT_EQ(f.probe().state().transport.position, 44100 - 100 + 441);

  f.deck->SetPositionAsync(2 * 44100 - 10);  // block 2 is held back
  EXPECT_TRUE(silent(render(*f.deck, 441)));
  EXPECT_EQ(rtcheck::violationCount(), 0u) << rtcheck::lastViolation();
  f.library->holdReadsFromBlock = -1;
}

// With no callback taking them, a deck's untaken requests are folded into a view of their own:
// the log stays short, the view stays what the requests made it, and the audio thread, taking
// them all at last, reaches the same state. A deck whose requests are taken as they come is
// the reference.
TEST(CSoundSourceTest, UntakenRequestsStayBoundedAndTheViewExact) {
  LoadedDeck drained(0);
  LoadedDeck stalled(1);
  auto quiet = [](int, int) -> short { return 0; };
  ASSERT_TRUE(drained.load(4 * 44100, quiet, "a.wav"));
  ASSERT_TRUE(stalled.load(4 * 44100, quiet, "b.wav"));
  DeckProbe ref(*drained.deck);
  DeckProbe probe(*stalled.deck);
  size_t longest = 0;
  for (int i = 1; i <= 1000; ++i) {
    for (LoadedDeck* d : {&drained, &stalled}) {
      d->deck->SetPitch(i % 2000 - 1000);
      d->deck->setCuePos(100 * i, i % 10);
      if (i % 7 == 0) d->deck->PlayPause(0);
    }
    ref.takeRequests();
    longest = std::max(longest, probe.loggedRequests());
  }
  EXPECT_LT(longest, DeckProbe::kRequestLogFoldAt);
  EXPECT_EQ(probe.takenRequests(), 0u);
  auto same = [&](char const* when) {
    SCOPED_TRACE(when);
    TDeckState const want = ref.state();
    TDeckState const got = probe.state();
    EXPECT_EQ(got.transport.pitch, want.transport.pitch);
    EXPECT_EQ(got.transport.playing, want.transport.playing);
    for (int slot = 0; slot < 10; ++slot) EXPECT_EQ(got.cues.frames[slot], want.cues.frames[slot]) << slot;
  };
  same("folded view");
  probe.takeRequests();
  EXPECT_EQ(probe.takenRequests(), probe.postedRequests());
  same("taken");
  stalled.deck->SetPitch(321);
  EXPECT_EQ(probe.loggedRequests(), 1u);
  EXPECT_EQ(probe.state().transport.pitch, 321);
}
