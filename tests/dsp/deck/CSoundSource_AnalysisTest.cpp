// The deck's analysis: automatic cues from the analysed levels, forcing a tempo, and a real
// MP3 decoded through FFmpeg whose tempo the deck finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "database/QVDatabase.h"
#include "dsp/base/FastLog.h"
#include "dsp/deck/CSoundSource.h"
#include "tests/codecs/GeneratedAudio.h"
#include "tests/dsp/deck/DeckTestSupport.h"
#include "tests/dsp/deck/RaisedCodes.h"

using namespace deck_test;

namespace {

std::string addDrums(DeckFixture& f, std::string const& name, drum_patterns::Pattern const& pattern, int extraFrames = 0) {
  TestTrack track;
  track.pcm = drumPcm(pattern);
  track.frames = int(track.pcm.size() / 2) + extraFrames;
  return f.addTrack(name, track);
}

TQVDatabaseTrack storedRecord(std::string const& path) {
  TQVDatabaseTrack record;
  record.tag(TagFieldTypes::fnam) = QVString::fromUtf8(path);
  return record;
}

// Takes the pending position the way the audio callback does.
void runOneCallback(CSoundSource& deck) {
  std::vector<float> out(2 * 64);
  rtcheck::ScopedAudioCallback marked;
  deck.GetSamples(out.data(), 64);
}

}  // namespace

struct AutoCueCase {
  char const* what;
  double seconds;
  double leadSilence;
  int storedCueIn;  // with cue_in_user set when > 0
  int minMixIn, maxMixIn;
  bool mixOutAtLength;
};

// The first sound after 2 s of silence becomes the mix-in, and a paused deck moves there once
// analysed; a track under a minute gets none; a mix-in the user set is kept.
TEST(CSoundSourceAnalysisTest, AutomaticCuesFollowTheFirstAndLastSound) {
  for (AutoCueCase const& c : {AutoCueCase{"2 s of silence", 62, 2, 0, 86000, 90000, false},
                               AutoCueCase{"59 s", 59, 2, 0, 0, 0, true},
                               AutoCueCase{"set by the user", 62, 2, 123400, 123400, 123400, false}}) {
    SCOPED_TRACE(c.what);
    DeckFixture f;
    std::string path = addDrums(f, "drums.wav", {.bpm = 120, .seconds = c.seconds, .leadSilence = c.leadSilence});
    TQVDatabaseTrack record = storedRecord(path);
    if (c.storedCueIn > 0) {
      record.cue_in = c.storedCueIn;
      record.cue_in_user = true;
    }
    QVDatabase::getInstance()->addOrUpdate(&record);
    ASSERT_TRUE(f.loadAndWait(path));
    ASSERT_TRUE(f.waitAnalysed());
    int const mixIn = f.probe().state().cues.frames[CSoundSource::kMixInSlot];
    int const mixOut = f.probe().state().cues.frames[CSoundSource::kMixOutSlot];
    EXPECT_GE(mixIn, c.minMixIn);
    EXPECT_LE(mixIn, c.maxMixIn);
    EXPECT_EQ(mixIn % 100, 0);
    if (c.mixOutAtLength) {
      EXPECT_EQ(mixOut, f.deck->GetLength());
    } else {
      EXPECT_GT(mixOut, f.deck->GetLength() - 3 * 44100);
      EXPECT_LT(mixOut, f.deck->GetLength());
    }
    runOneCallback(*f.deck);
    EXPECT_EQ(f.probe().state().transport.position, double(mixIn));
  }
}

// A deck the user moved before the analysis found its cue stays where it was moved: whether
// the callback took the move before the analysis finished, or the move still waits for it.
TEST(CSoundSourceAnalysisTest, TheAnalysisCueNeverUndoesAMoveTheUserMade) {
  constexpr int kMovedTo = 300000;
  for (bool const takenBeforeTheEnd : {true, false}) {
    SCOPED_TRACE(takenBeforeTheEnd ? "taken before the analysis ends" : "still waiting when it ends");
    DeckFixture f;
    std::string path = addDrums(f, "drums.wav", {.bpm = 120, .seconds = 62, .leadSilence = 2});
    // The analysis needs every block once: the last ones are held back until the move is made.
    f.library->holdReadsFromBlock = 10;
    ASSERT_TRUE(f.loadAndWait(path));
    f.deck->SetPositionAsync(kMovedTo);
    if (takenBeforeTheEnd) runOneCallback(*f.deck);
    f.library->holdReadsFromBlock = -1;
    ASSERT_TRUE(f.waitAnalysed());
    ASSERT_GT(f.probe().state().cues.frames[CSoundSource::kMixInSlot], 0) << "the analysis found a cue to move to";
    runOneCallback(*f.deck);
    runOneCallback(*f.deck);
    EXPECT_EQ(f.probe().state().transport.position, double(kMovedTo));
  }
}

struct LevelCase {
  char const* what;
  bool soft;
  float value;  // at display value 10, every other value 0
  float thresholdDb;
  bool found;
};

// The levels read for the automatic cues: beat marks (55, 65, 75 added to a value) are taken
// off first, and decibels come from the engine's fast logarithm. The track is 62 s and 100
// frames long, so the last display value lies past its end: with no sound in the second half
// the mix-out falls back to the last frame, not beyond it.
TEST(CSoundSourceAnalysisTest, AutoCueLevelsStripBeatMarksAndUseTheFastLogarithm) {
  DeckFixture f;
  std::string path = addDrums(f, "drums.wav", {.bpm = 120, .seconds = 62}, 100);
  ASSERT_TRUE(f.loadAndWait(path));
  ASSERT_TRUE(f.waitAnalysed());
  CSoundSource& deck = *f.deck;
  DeckProbe probe(deck);
  int const n = probe.displayLength();
  ASSERT_EQ(n, 63 * 441);

  float const exact = 20.0f * std::log10(1.5f);
  float const between = (exact + fastLinearToDb(1.5f)) / 2;
  for (LevelCase const& c : {LevelCase{"plain", false, 2.0f, 5.0f, true}, LevelCase{"quiet", false, 1.5f, 5.0f, false},
                             LevelCase{"mark 55", false, 57.0f, 5.0f, true}, LevelCase{"mark 55 quiet", false, 56.0f, 5.0f, false},
                             LevelCase{"mark 65", false, 67.0f, 5.0f, true}, LevelCase{"mark 75", false, 76.0f, 5.0f, false},
                             LevelCase{"no mark", false, 45.0f, 30.0f, true},
                             LevelCase{"fast log", false, 1.5f, between, fastLinearToDb(1.5f) > between},
                             LevelCase{"soft reads the envelope", true, 2.0f, 5.0f, true}}) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<TDeckDisplayArrays> const arrays = probe.displayArrays();
    std::fill_n(arrays->onset.get(), n, 0.0f);
    std::fill_n(arrays->envelope.get(), n, 0.0f);
    (c.soft ? arrays->envelope : arrays->onset)[10] = c.value;
    probe.edit([](TDeckState& s) { s.cues.frames[CSoundSource::kMixInSlot] = 777; });
    probe.calculateAutoCues(c.soft, c.thresholdDb, c.thresholdDb);
    EXPECT_EQ(probe.state().cues.frames[CSoundSource::kMixInSlot], c.found ? 1000 : 0);
    EXPECT_EQ(probe.state().cues.frames[CSoundSource::kMixOutSlot], deck.GetLength() - 1);
  }
}

// Forcing a tempo runs the analysis again (16, then 32) within one BPM of the forced value.
// That second pass measures no loudness: the gain of the first pass stays, valid, in the deck
// and in the database.
TEST(CSoundSourceAnalysisTest, ForcedTempoReanalysesAndKeepsTheMeasuredGain) {
  deck_test::RaisedCodes raised;
  DeckFixture f;
  raised.listenTo(*f.deck);
  std::string path = addDrums(f, "drums.wav", {.bpm = 120, .seconds = 20});
  TQVDatabaseTrack record = storedRecord(path);
  QVDatabase::getInstance()->addOrUpdate(&record);
  ASSERT_TRUE(f.loadAndWait(path));
  ASSERT_TRUE(f.waitAnalysed());
  TQVDatabaseTrack first = f.deck->GetCurrentDetails();
  ASSERT_TRUE(first.pgainValid);
  ASSERT_NE(first.pgain, 0.0f);

  raised.forget();
  f.deck->SetForceLockBPM(120.0f);
  EXPECT_EQ(raised.until(CSoundSource::kStatusReady, testsupport::scaledWaitMs(60000)),
            (std::vector<int>{CSoundSource::kStatusAnalysing, CSoundSource::kStatusReady}));

  TQVDatabaseTrack second = f.deck->GetCurrentDetails();
  EXPECT_TRUE(second.pgainValid);
  EXPECT_EQ(second.pgain, first.pgain);
  EXPECT_EQ(second.suggested_bpm, 120.0f);
  EXPECT_NEAR(second.bpm, 120.0f, 1.0f);
  TQVDatabaseTrack stored;
  ASSERT_TRUE(QVDatabase::getInstance()->getTrackIdOnlyIfFound(-1, QVString::fromUtf8(path), &stored));
  EXPECT_TRUE(stored.pgainValid);
  EXPECT_EQ(stored.pgain, first.pgain);
}

// The whole way, with the decoders of this build: an MP3 is opened, decoded block by block,
// analysed, and reports ready with its tempo.
TEST(CSoundSourceAnalysisTest, GeneratedMp3ReachesReadyWithItsTempo) {
  TempDir dir;
  std::string path = dir.file("drums.mp3");
  drum_patterns::Track drums = drum_patterns::generate({.bpm = 124, .seconds = 30});
  AudioFixture mp3{"mp3", "libmp3lame", 44100, 2, int(drums.samples.size()), 192000};
  ASSERT_TRUE(writeAudioFixture(path, mp3, [&](int, int64_t frame) { return 0.7f * drums.samples[size_t(frame)]; }));

  RaisedCodes raised;
  CSoundSource deck(0, QVString());
  raised.listenTo(deck);
  QVCodecBase::OpenStruct request = openRequest(path);
  ASSERT_EQ(deck.OpenFileName(&request, nullptr), 1);
  std::vector<int> seen = raised.until(CSoundSource::kStatusReady, testsupport::scaledWaitMs(60000));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 1);
  EXPECT_EQ(seen.back(), 32);
  EXPECT_EQ(DeckProbe(deck).analysisComplete(), 1);
  EXPECT_NEAR(deck.GetLength(), int(drums.samples.size()), 2000);  // the encoder's padding aside
  EXPECT_NEAR(deck.GetCurrentBPM(), 124.0f, 0.1f);
  EXPECT_NEAR(DeckProbe(deck).bpmResult(), 124.0f, 0.1f);
}

// The analysis of the track being replaced is held (its status hook waits) while another track
// loads: the load ends all the same, and once let go the held analysis leaves nothing in the
// new track, which gets its own.
TEST(CSoundSourceAnalysisTest, ALoadNeverWaitsForTheAnalysisOfTheTrackItReplaces) {
  std::atomic<bool> hold{true};
  std::atomic<int> analysesStarted{0};
  DeckFixture f;
  std::string const drums = addDrums(f, "drums.wav", {.bpm = 124, .seconds = 30});
  std::string const quiet = f.addSilentTrack("quiet.wav", 20 * 44100);
  f.deck->setStatusHook([&](int code) {
    if (code != CSoundSource::kStatusAnalysing || analysesStarted.fetch_add(1) != 0) return;
    while (hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  ASSERT_TRUE(f.loadAndWait(drums));
  ASSERT_TRUE(waitFor([&] { return analysesStarted.load() > 0; }));
  bool const loaded = f.loadAndWait(quiet);
  hold = false;
  EXPECT_TRUE(loaded) << "the load waited for the analysis of the track it replaced";
  ASSERT_TRUE(f.waitAnalysed());
  EXPECT_EQ(analysesStarted.load(), 2);
  EXPECT_EQ(f.deck->GetFileName().toStdString(), quiet);
  TQVDatabaseTrack const details = f.deck->GetCurrentDetails();
  EXPECT_EQ(details.duration_ms, 20000);
  EXPECT_GT(std::fabs(details.bpm - 124.0f), 1.0f) << details.bpm;
}

// A tone with a click on every beat at 120 BPM. The analyser places its beats on the attacks it
// kept of each block, found again by where the block's onset values lie in the whole curve,
// which gives the tempo to a thousandth; a deck that had it write the values anywhere else (a
// copy) lost the attacks and measured 120.004 here, and 119.87 on a deck that played as it
// loaded.
TEST(CSoundSourceAnalysisTest, TheTempoComesFromTheAttacksOfEveryBlock) {
  DeckFixture f;
  int const frames = 20 * 44100;
  double const beat = 44100.0 * 60.0 / 120.0;
  TestTrack track;
  track.frames = frames;
  track.pcm.resize(2 * size_t(frames));
  for (int i = 0; i < frames; ++i) {
    double v = 0.5 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0);
    double const sinceBeat = std::fmod(double(i), beat);
    if (sinceBeat < 0.004 * 44100) v += 0.4 * std::exp(-sinceBeat / (0.001 * 44100)) * ((i & 1) ? 1 : -1);
    track.pcm[2 * size_t(i)] = track.pcm[2 * size_t(i) + 1] = short(std::lrint(std::clamp(v, -1.0, 1.0) * 32000));
  }
  f.deck->setAutoCueEnabled(false);
  ASSERT_TRUE(f.loadAndWait(f.addTrack("clicks.wav", track)));
  ASSERT_TRUE(f.waitAnalysed());
  EXPECT_NEAR(DeckProbe(*f.deck).bpmResult(), 120.0f, 0.001f);
}
