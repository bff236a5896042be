// Loading and the stored details: what a load takes from the database, what a close gives
// back through the merge, which record it goes to, and the log lines of the load path.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <thread>

#include "codecs/QVMasterCodec.h"
#include "common/QVLogging.h"
#include "common/UserNotices.h"
#include "database/QVDatabase.h"
#include "dsp/deck/CSoundSource.h"
#include "tests/codecs/GeneratedAudio.h"
#include "tests/dsp/deck/DeckTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace deck_test;

namespace {

TQVDatabaseTrack storedTrackRecord(std::string const& path, char const* title) {
  TQVDatabaseTrack record;
  record.tag(TagFieldTypes::fnam) = QVString::fromUtf8(path);
  record.tag(TagFieldTypes::titl) = QVString(title);
  record.tag(TagFieldTypes::arti) = QVString("Artist");
  return record;
}

TQVDatabaseTrack fromDatabase(std::string const& path) {
  TQVDatabaseTrack out;
  EXPECT_TRUE(QVDatabase::getInstance()->getTrackIdOnlyIfFound(-1, QVString::fromUtf8(path), &out)) << path;
  return out;
}

bool unload(DeckFixture& f) {
  f.probe().setStatusCode(0);
  return f.load("---$") == 1 && waitFor([&] { return f.probe().statusCode() == 4; });
}

}  // namespace

// Cues, loops, the selected cue, the suggested tempo and EQ come from the record at the open;
// edits made while the track is loaded reach the record at the unload (whose own request has
// no record) and at the deck's destruction. The key the deck does not analyse stays stored.
TEST(CSoundSourceLoadingTest, DetailsRoundTripThroughTheMergeAtUnloadAndShutdown) {
  auto f = std::make_unique<DeckFixture>();
  std::string path = f->addSilentTrack("round-trip.wav", 4 * 44100);
  TQVDatabaseTrack record = storedTrackRecord(path, "Round Trip");
  for (int i = 0; i < 10; ++i) record.cues[i] = (i + 1) * 1000;
  record.cue_in = 5000;
  record.cue_out = 3 * 44100;
  record.current_cue = 2;
  record.loops[1] = {100, 2000};
  record.suggested_bpm = 125;
  record.eql = -3;
  record.pitch_key = 7;
  QVDatabase::getInstance()->addOrUpdate(&record);

  ASSERT_TRUE(f->loadAndWait(path));
  ASSERT_TRUE(f->waitAnalysed());
  CSoundSource& deck = *f->deck;
  EXPECT_TRUE(DeckProbe(deck).currentValid());
  EXPECT_EQ(deck.GetTitle().toStdString(), "Round Trip");
  EXPECT_EQ(deck.GetArtist().toStdString(), "Artist");
  TDeckCues const cues = DeckProbe(deck).state().cues;
  EXPECT_EQ((std::vector<int>{cues.frames[0], cues.frames[9], cues.frames[10], cues.frames[11]}),
            (std::vector<int>{1000, 10000, 5000, 3 * 44100}));
  EXPECT_EQ(DeckProbe(deck).state().cues.selected, 2);
  EXPECT_EQ(DeckProbe(deck).state().loops.saved[1].start, 100);
  EXPECT_EQ(DeckProbe(deck).state().loops.saved[1].end, 2000);
  EXPECT_EQ(deck.GetForceLockBPM(), 125.0f);
  float low, mid, high, gain;
  deck.GetEqGainValues(low, mid, high, gain);
  EXPECT_EQ(low, -3.0f);

  DeckProbe(deck).edit([](TDeckState& s) {
    s.cues.frames[3] = 77777;
    s.cues.selected = 4;
    s.loops.saved[0] = {500, 900};
  });
  deck.SetEqGainValues(-100, 2.5f, -100, -4.0f);  // -100: leave alone
  ASSERT_TRUE(unload(*f));
  TQVDatabaseTrack stored = fromDatabase(path);
  EXPECT_EQ(stored.cues[3], 77777);
  EXPECT_EQ(stored.cues[0], 1000);
  EXPECT_EQ(stored.current_cue, 4);
  EXPECT_EQ(stored.loops[0].in, 500);
  EXPECT_EQ(stored.loops[1].out, 2000);
  EXPECT_EQ(stored.eql, -3.0f);
  EXPECT_EQ(stored.eqm, 2.5f);
  EXPECT_TRUE(stored.pgainValid);
  EXPECT_EQ(stored.pgain, -4.0f);
  EXPECT_EQ(stored.suggested_bpm, 125.0f);
  EXPECT_EQ(stored.pitch_key, 7);

  ASSERT_TRUE(f->loadAndWait(path));
  ASSERT_TRUE(f->waitAnalysed());
  f->probe().edit([](TDeckState& s) { s.cues.frames[5] = 55555; });
  f.reset();  // shutdown
  EXPECT_EQ(fromDatabase(path).cues[5], 55555);
}

// Whatever changes a detail of the loaded track reaches its library record while the track
// stays loaded, without a close: an operation of a control thread (a cue set, a loop saved,
// the selected cue, a tempo forced, the EQ), and a change the audio thread makes on its own.
// A deck that only plays changes no record: nothing is merged again for nothing.
TEST(CSoundSourceLoadingTest, DetailsReachTheRecordAsTheyChangeWithoutAClose) {
  DeckFixture f;
  std::string path = f.addSilentTrack("as-they-change.wav", 4 * 44100);
  TQVDatabaseTrack record = storedTrackRecord(path, "As They Change");
  QVDatabase::getInstance()->addOrUpdate(&record);
  ASSERT_TRUE(f.loadAndWait(path));
  ASSERT_TRUE(f.waitAnalysed());
  CSoundSource& deck = *f.deck;
  auto stored = [&] { return fromDatabase(path); };

  struct Change {
    char const* what;
    std::function<void()> make;
    std::function<bool(TQVDatabaseTrack const&)> stored;
  } const changes[] = {
      {"a hot cue", [&] { deck.setCuePos(12345, 2); }, [](TQVDatabaseTrack const& t) { return t.cues[2] == 12345; }},
      {"the selected cue", [&] { deck.SetCurrentCue(3); }, [](TQVDatabaseTrack const& t) { return t.current_cue == 3; }},
      {"a saved loop", [&] { deck.SetLoopNo(4, 1000, 9000); },
       [](TQVDatabaseTrack const& t) { return t.loops[4].in == 1000 && t.loops[4].out == 9000; }},
      {"a user's mix-in", [&] { deck.setCuePos(4410, CSoundSource::kMixInSlot); },
       [](TQVDatabaseTrack const& t) { return t.cue_in == 4410 && t.cue_in_user; }},
      {"a forced tempo", [&] { deck.SetForceLockBPM(126.0f); },
       [](TQVDatabaseTrack const& t) { return t.suggested_bpm == 126.0f; }},
      {"the EQ", [&] { deck.SetEqGainValues(-6.0f, -100, -100, -100); }, [](TQVDatabaseTrack const& t) { return t.eql == -6.0f; }},
      {"the audio thread's own", [&] { f.probe().edit([](TDeckState& s) { s.cues.frames[7] = 777; }); },
       [](TQVDatabaseTrack const& t) { return t.cues[7] == 777; }},
  };
  for (Change const& c : changes) {
    SCOPED_TRACE(c.what);
    c.make();
    EXPECT_TRUE(waitFor([&] { return c.stored(stored()); }));
  }
  // Loaded all along: the track was never closed.
  EXPECT_EQ(f.library->opens.load(), 1);

  LogCapture log;
  deck.PlayPause(1);
  f.probe().takeRequests();
  std::this_thread::sleep_for(std::chrono::milliseconds(4 * CSoundSource::kStreamingIntervalMs));
  deck.PlayPause(0);
  f.probe().takeRequests();
  std::this_thread::sleep_for(std::chrono::milliseconds(4 * CSoundSource::kStreamingIntervalMs));
  EXPECT_EQ(log.lines("saveDetailsToDatabase"), 0) << log.text();
}

// A track refused for its length is closed without saving: the cues and loops in memory are
// still the previous track's and must not land in the refused track's record.
TEST(CSoundSourceLoadingTest, RefusedOpenSavesNothingIntoTheNewRecord) {
  DeckFixture f;
  std::string first = f.addSilentTrack("first.wav", 2 * 44100);
  std::string huge = f.addSilentTrack("huge.wav", CSoundSource::kMaxTrackFrames);
  TQVDatabaseTrack firstRecord = storedTrackRecord(first, "First");
  firstRecord.cues[0] = 1111;
  firstRecord.loops[0] = {10, 20};
  TQVDatabaseTrack hugeRecord = storedTrackRecord(huge, "Huge");
  hugeRecord.cues[0] = 2222;
  QVDatabase::getInstance()->addOrUpdate(&firstRecord);
  QVDatabase::getInstance()->addOrUpdate(&hugeRecord);

  ASSERT_TRUE(f.loadAndWait(first));
  f.probe().edit([](TDeckState& s) { s.cues.frames[1] = 3333; });
  f.probe().setStatusCode(0);
  ASSERT_TRUE(f.loadAndWait(huge));
  // The request ends before its outcome shows (so a load made on seeing it end is taken): the
  // failure's code follows a moment later.
  EXPECT_TRUE(waitFor([&] { return f.probe().statusCode() == 4; })) << f.probe().statusCode();
  EXPECT_EQ(f.deck->GetLength(), 0);

  TQVDatabaseTrack hugeStored = fromDatabase(huge);
  EXPECT_EQ(hugeStored.cues[0], 2222);
  EXPECT_EQ(hugeStored.cues[1], 0);
  EXPECT_EQ(hugeStored.loops[0].in, -1);
  EXPECT_EQ(fromDatabase(first).cues[1], 3333);  // the first track was saved at its close
}

struct LogCase {
  char const* what;
  std::vector<std::string> lines;
};

// The load path's log lines, and a track the database does not hold: its record is emptied
// (not left holding the previous track's) and its details are neither loaded nor saved.
TEST(CSoundSourceLoadingTest, LogLinesAndATrackTheDatabaseDoesNotHold) {
  TempDir logDir;
  std::string log = logDir.file("deck.log");
  ASSERT_TRUE(QVLogging::getInstance()->openLogFile(log.c_str()));
  DeckFixture f(1);
  std::string known = f.addSilentTrack("known.wav", 2 * 44100);
  std::string unknown = f.addSilentTrack("unknown.wav", 2 * 44100);
  TQVDatabaseTrack record = storedTrackRecord(known, "Known");
  record.cues[0] = 10;
  record.cues[1] = 20;
  record.cues[2] = 30;
  record.current_cue = 1;
  QVDatabase::getInstance()->addOrUpdate(&record);

  ASSERT_TRUE(f.loadAndWait(known));
  ASSERT_TRUE(f.loadAndWait(unknown));
  EXPECT_FALSE(f.probe().currentValid());
  TQVDatabaseTrack details = f.deck->GetCurrentDetails();
  EXPECT_TRUE(details.tag(TagFieldTypes::titl).isEmpty());
  EXPECT_EQ(details.id, -1);
  EXPECT_EQ(details.cues[0], 0);
  EXPECT_TRUE(f.deck->GetTitle().isEmpty());
  EXPECT_EQ(f.probe().state().cues.frames[0], 0);
  ASSERT_TRUE(unload(f));
  f.deck->SetForceLockBPM(128.0f);
  f.probe().setStatusCode(0);
  ASSERT_EQ(f.load("pulselocker://song/42"), 1);
  ASSERT_TRUE(waitFor([&] { return !f.probe().loadRequested(); }));
  EXPECT_EQ(f.probe().statusCode(), 1);  // no loader: nothing opens
  EXPECT_EQ(f.library->opens.load(), 3);    // known, unknown, "---$"
  QVLogging::getInstance()->closeLogFile();

  std::string text = readFileText(log);
  for (LogCase const& c : {
           LogCase{"request", {" *|* requesting loading track '" + known + "', CloseSource",
                               " *|* requesting different track (cancel any currently loaded/loading song)",
                               " *|* OpenSource track stream=0"}},
           LogCase{"known details",
                   {"loadDetailsFromDatabase: 'Known' cueSel=1; cue0=10, cue1=20, cue2=30 "
                    "(currentSong_Details.current_cue=1)",
                    "saveDetailsToDatabase: 'Known' cueSel=1; cue0=10, cue1=20, cue2=30 "
                    "(currentSong_Details.current_cue=1)"}},
           LogCase{"unknown track",
                   {"error: desiredSong_Details NOT VALID ! (deck id=1)", "error: loadDetailsFromDatabase: not valid",
                    "error: saveDetailsToDatabase: not valid"}},
           LogCase{"forced tempo", {"CSoundSource::SetForceLockBPM -- value=128.000000"}},
           LogCase{"stream", {" *|* requesting Pulselocker track 'pulselocker://song/42'"}},
       }) {
    for (std::string const& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << c.what << ": " << line;
  }
}

// The open and the close belong to the streaming thread: one made from another thread while
// that thread runs stops a test build at the call, instead of racing the streaming step.
// The dying child never removes its fixture's folder, so the children make theirs inside one
// that this process removes: a repeated run would otherwise leave two folders behind each time.
TEST(CSoundSourceDeathTest, OpenAndCloseOffTheStreamingThreadStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir childrensTemp;
  char const* oldTemp = getenv("TMPDIR");
  std::string const restore = oldTemp != nullptr ? oldTemp : "";
  setenv("TMPDIR", childrensTemp.path().c_str(), 1);
  EXPECT_DEATH(
      {
        DeckFixture f;
        f.probe().closeSource(false);
      },
      "CloseSource off the streaming thread");
  EXPECT_DEATH(
      {
        DeckFixture f;
        f.probe().openSource();
      },
      "OpenSource off the streaming thread");
  if (oldTemp != nullptr) setenv("TMPDIR", restore.c_str(), 1);
  else unsetenv("TMPDIR");
}

namespace {

// 30 s of drums as an MP3 with the header its muxer writes (which declares the length).
drum_patterns::Track writeDrumsMp3(std::string const& path) {
  drum_patterns::Track drums = drum_patterns::generate({.bpm = 124, .seconds = 30});
  AudioFixture mp3{"mp3", "libmp3lame", 44100, 2, int(drums.samples.size()), 192000};
  EXPECT_TRUE(writeAudioFixture(path, mp3, [&](int, int64_t frame) { return 0.7f * drums.samples[size_t(frame)]; }));
  return drums;
}

// The frames the decoders' open declares for a file.
int declaredFrames(std::string const& path) {
  QVMasterCodec codec(0, defaultCodecMakers());
  QVCodecBase::OpenStruct request = openRequest(path);
  request.format = TDSPAudioFormat{44100, 2, 32, 32, 0, 0};
  if (!codec.openFileOrStream(&request, 44100)) return 0;
  codec.close();
  return request.format.frames;
}

// Loads `path` into a deck with the decoders of this build and waits for its analysis.
TQVDatabaseTrack loadAndAnalyse(CSoundSource& deck, std::string const& path, int* length) {
  QVCodecBase::OpenStruct request = openRequest(path);
  EXPECT_EQ(deck.OpenFileName(&request, nullptr), 1);
  std::vector<int> seen = collectStatus(deck, 32, 1, testsupport::scaledWaitMs(60000));
  EXPECT_FALSE(seen.empty());
  if (!seen.empty()) { EXPECT_EQ(seen.back(), 32); }
  *length = deck.GetLength();
  EXPECT_EQ(DeckProbe(deck).state().track.frames, *length);
  EXPECT_LE(DeckProbe(deck).state().cues.frames[CSoundSource::kMixOutSlot], *length);
  return deck.GetCurrentDetails();
}

}  // namespace

// A truncated MP3 whose header still declares its whole length: the deck, and through it the
// library, take the length decoding finds, and the analysis measures the music alone, not
// the silence that would follow it (which once lifted the gain by over 10 dB).
TEST(CSoundSourceLoadingTest, TruncatedMp3TakesTheLengthDecodingFinds) {
  TempDir dir;
  std::string whole = dir.file("whole.mp3");
  std::string cut = dir.file("cut.mp3");
  drum_patterns::Track drums = writeDrumsMp3(whole);
  std::string bytes = readFileText(whole);
  writeFileText(cut, bytes.substr(0, bytes.size() / 4));
  int const wholeFrames = int(drums.samples.size());
  ASSERT_GT(declaredFrames(cut), wholeFrames * 9 / 10) << "the fixture's header no longer declares the whole length";
  for (std::string const& path : {whole, cut}) {
    TQVDatabaseTrack record = storedTrackRecord(path, "Drums");
    QVDatabase::getInstance()->addOrUpdate(&record);
  }

  CSoundSource deck(0, QVString());
  int wholeLength = 0, cutLength = 0;
  TQVDatabaseTrack const wholeDetails = loadAndAnalyse(deck, whole, &wholeLength);
  TQVDatabaseTrack const cutDetails = loadAndAnalyse(deck, cut, &cutLength);
  EXPECT_NEAR(wholeLength, wholeFrames, 2000);
  EXPECT_NEAR(cutLength, wholeFrames / 4, 44100 / 2);
  EXPECT_EQ(deck.GetLoadingProgressPercent(), 100);
  EXPECT_NEAR(fromDatabase(cut).duration_ms, cutLength / 44.1, 1.0);
  ASSERT_TRUE(wholeDetails.pgainValid && cutDetails.pgainValid);
  EXPECT_NEAR(cutDetails.pgain, wholeDetails.pgain, 1.0f);
  EXPECT_FALSE(fromDatabase(cut).unreadable);
}

// Nothing decodable: random bytes named .mp3 (no decoder opens them) and a file that opens but
// decodes to nothing. The load fails with a word on the deck, the library marks the track
// (the user hears of it once, however often it is tried), and a file that decodes again
// loses the mark.
TEST(CSoundSourceLoadingTest, UndecodableFilesAreMarkedOnceAndNeverOpened) {
  takeUserNotices();
  TempDir dir;
  std::string randomBytes = dir.file("noise.mp3");
  std::string bytes(300 * 1024, '\0');
  uint32_t seed = 12345;
  for (char& c : bytes) c = char((seed = seed * 1664525u + 1013904223u) >> 24);
  writeFileText(randomBytes, bytes);

  DeckFixture f;
  TestTrack empty;
  empty.declaredFrames = 150 * 44100;  // the header's claim; no frame decodes
  std::string silent = f.addTrack("opens-but-empty.mp3", empty);

  struct Case {
    char const* what;
    CSoundSource* deck;
    std::string path;
  };
  CSoundSource realDeck(1, QVString());
  for (Case const& c : {Case{"random bytes", &realDeck, randomBytes}, Case{"opens, decodes nothing", f.deck.get(), silent}}) {
    SCOPED_TRACE(c.what);
    TQVDatabaseTrack record = storedTrackRecord(c.path, "Bad");
    QVDatabase::getInstance()->addOrUpdate(&record);
    for (int attempt = 0; attempt < 2; ++attempt) {
      QVCodecBase::OpenStruct request = openRequest(c.path);
      ASSERT_EQ(c.deck->OpenFileName(&request, nullptr), 1);
      std::vector<int> seen = collectStatus(*c.deck, 4, 1, 20000);
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back(), 4);
      EXPECT_EQ(c.deck->GetLength(), 0);
      EXPECT_FALSE(c.deck->takeLoadError().isEmpty());
      EXPECT_TRUE(fromDatabase(c.path).unreadable);
      std::vector<std::string> const notices = takeUserNotices();
      ASSERT_EQ(notices.size(), attempt == 0 ? 1u : 0u);
      if (!notices.empty()) { EXPECT_NE(notices[0].find(c.path), std::string::npos) << notices[0]; }
    }
  }

  // Replaced by music: it opens, and the mark goes.
  writeDrumsMp3(randomBytes);
  int length = 0;
  loadAndAnalyse(realDeck, randomBytes, &length);
  EXPECT_GT(length, 0);
  EXPECT_FALSE(fromDatabase(randomBytes).unreadable);
  EXPECT_TRUE(takeUserNotices().empty());
}
