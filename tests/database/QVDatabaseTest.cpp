/*
 * Checks how the track database takes in changes to a record, finds records by id or path, drops
 * tracks whose file is gone, and serves requests on its worker thread. Both update calls are
 * tested by tables of cases: checkStoredAfter puts an analysed track in a fresh database, the case
 * changes it, and the expectation reads back a copy of the record and runs word searches. The
 * later tests build small lists by hand and check that rows, cursors and refresh flags follow the
 * database. The log, the callback counter and the worker's counters outlive a single test, so
 * tests that use them open or reset them first.
 */
#include "database/QVDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "database/QVList.h"
#include "tests/database/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

using namespace librarytest;

namespace {

// A track as a deck has it after an earlier analysis: every merged field away from its empty
// value, and a search text already built.
TQVDatabaseTrack analysedTrack(std::string const& path) {
  TQVDatabaseTrack r = makeTrack(path, "Artist", "Title");
  // The numbers and their texts agree here (120 and "120.0", 60000 ms and "01:00"), so a case can
  // tell whether an update changed both or left both alone.
  r.bpm = 120;
  r.tag(TagFieldTypes::bpmt) = "120.0";
  r.suggested_bpm = 60;
  r.duration_ms = 60000;
  r.tag(TagFieldTypes::time) = "01:00";
  r.eql = r.eqm = r.eqh = 0.5f;
  r.pgain = -2;
  r.pgainValid = true;
  r.pitch_key = 5;
  tracktext::keyText(5, &r.tag(TagFieldTypes::pkey));
  // Each slot gets its own value, so a slot that was shifted or skipped shows up: slot 9 holds
  // 1009, which the cue case checks.
  for (int i = 0; i < TQVDatabaseTrack::kCueCount; ++i) r.cues[i] = 1000 + i;
  for (int i = 0; i < TQVDatabaseTrack::kLoopCount; ++i) r.loops[i] = {2000 + i, 3000 + i};
  r.cue_in = 100;
  r.cue_out = 200;
  // Neither 0 nor a slot used by the cases, so a reset to 0 can be told from a slot that was
  // merely kept.
  r.current_cue = 3;
  return r;
}

// Whether a word search finds the track by this word: the search follows every change of a
// text it reads, so it finds the track by its new values only.
using Finds = std::function<bool(std::string const& word)>;
using Expectation = std::function<void(TQVDatabaseTrack const&, Finds const&)>;

// Stores the analysed track in a fresh database (searched once, so that the search has seen
// its old values), applies the update and checks the stored record and the search afterwards.
void checkStoredAfter(std::function<void(QVDatabase&, int id)> const& update, Expectation const& expect) {
  // A new database for each call keeps the cases independent of each other.
  QVDatabase db;
  TQVDatabaseTrack stored = analysedTrack("/music/a.mp3");
  int id = db.addOrUpdate(&stored);
  ListPtr results = makeList("search");
  db.searchAdvanced("artist", results.get());
  update(db, id);
  TQVDatabaseTrack after;
  EXPECT_TRUE(db.getTrackIdData(id, &after));
  // The lambda holds db and results by reference, so an expectation may call it only while it runs
  // and must not keep it.
  expect(after, [&](std::string const& word) {
    db.searchAdvanced(QVString::fromUtf8(word), results.get());
    // The search replaces the contents of results, so one list serves repeated calls. With a
    // single track stored the outcome is either exactly this id or an empty list.
    return ids(*results) == std::vector<int>({id});
  });
}

// Asks the same keyText that filled the record, so the cases do not depend on how a key is
// spelled.
std::string keyName(int key) {
  QVString text;
  tracktext::keyText(key, &text);
  return text.toStdString();
}

// Gives the part that follows the k prefix in a search word for a key.
std::string lowerKeyName(int key) {
  QVString text;
  tracktext::keyText(key, &text);
  text.makeLowercase();
  return text.toStdString();
}

// The deck record starts as a full copy of the stored one, so whatever a case does not edit is
// merged back with its old value. A case therefore shows the effect of its own edit alone.
TEST(QVDatabaseTest, UpdateTrackMergeGuards) {
  struct Case {
    char const* name;
    // Edits the deck's copy before it is merged; the stored record is not touched by this step.
    std::function<void(TQVDatabaseTrack&)> deck;
    Expectation expect;
  } const cases[] = {
      {"no tempo keeps the stored one", [](auto& d) { d.bpm = 0; },
       [](auto& s, [[maybe_unused]] auto& finds) {
         // A tempo of 0 means that the deck has none, so the stored number and its search word
         // both survive.
         EXPECT_EQ(s.bpm, 120);
         EXPECT_TRUE(finds("b120.0"));
       }},
      {"a new tempo changes the text and the search text", [](auto& d) { d.bpm = 128; },
       [](auto& s, [[maybe_unused]] auto& finds) {
         // The case edits only the number, and the deck's own text still says "120.0". The new
         // text must therefore be made from the number during the merge.
         EXPECT_EQ(s.tag(TagFieldTypes::bpmt).toStdString(), "128.0");
         EXPECT_TRUE(finds("b128.0"));
         // The old word must stop matching too; an added text that left the old one in place would
         // pass the line above but fail here.
         EXPECT_FALSE(finds("b120.0"));
       }},
      {"the same tempo keeps the search text", [](auto& d) { d.bpm = 120; },
       [](auto&, auto& finds) { EXPECT_TRUE(finds("b120.0")); }},
      {"suggested tempo is always taken", [](auto& d) { d.suggested_bpm = -1; },
       [](auto& s, [[maybe_unused]] auto& finds) { EXPECT_EQ(s.suggested_bpm, -1); }},
      {"no length keeps the stored one", [](auto& d) { d.duration_ms = -1; },
       [](auto& s, [[maybe_unused]] auto& finds) {
         // The text has to stay with the number: a length of -1 must not be written out as a time.
         EXPECT_EQ(s.duration_ms, 60000);
         EXPECT_EQ(s.tag(TagFieldTypes::time).toStdString(), "01:00");
       }},
      {"a new length changes the text", [](auto& d) { d.duration_ms = 61234; },
       [](auto& s, [[maybe_unused]] auto& finds) { EXPECT_EQ(s.tag(TagFieldTypes::time).toStdString(), "01:01"); }},
      {"each equaliser band on its own", [](auto& d) { d.eql = -100, d.eqm = -50, d.eqh = -100.5f; },
       [](auto& s, [[maybe_unused]] auto& finds) {
         // The limit is exclusive: -100 and -100.5 both leave 0.5 in place, while -50 lies above
         // the limit and is stored. One rejected band does not hold back the others.
         EXPECT_EQ(s.eql, 0.5f);
         EXPECT_EQ(s.eqm, -50);
         EXPECT_EQ(s.eqh, 0.5f);
       }},
      {"an invalid gain is ignored", [](auto& d) { d.pgainValid = false, d.pgain = 3; },
       [](auto& s, [[maybe_unused]] auto& finds) { EXPECT_EQ(s.pgain, -2); }},
      {"a gain at -100 is ignored", [](auto& d) { d.pgain = -100; }, [](auto& s, [[maybe_unused]] auto& finds) { EXPECT_EQ(s.pgain, -2); }},
      {"a valid gain is stored", [](auto& d) { d.pgain = 1.5f; }, [](auto& s, [[maybe_unused]] auto& finds) { EXPECT_EQ(s.pgain, 1.5f); }},
      {"key 25 is ignored", [](auto& d) { d.pitch_key = 25; },
       [](auto& s, [[maybe_unused]] auto& finds) {
         // An index out of range is dropped as a whole, so number and text keep describing the
         // same key.
         EXPECT_EQ(s.pitch_key, 5);
         EXPECT_EQ(s.tag(TagFieldTypes::pkey).toStdString(), keyName(5));
       }},
      {"key -1 is ignored", [](auto& d) { d.pitch_key = -1; }, [](auto& s, [[maybe_unused]] auto& finds) { EXPECT_EQ(s.pitch_key, 5); }},
      {"a new key changes the text and the search text", [](auto& d) { d.pitch_key = 13; },
       [](auto& s, [[maybe_unused]] auto& finds) {
         // The deck's text still names key 5, so the name of key 13 can only come from the merged
         // index.
         EXPECT_EQ(s.tag(TagFieldTypes::pkey).toStdString(), keyName(13));
         EXPECT_TRUE(finds("k" + lowerKeyName(13)));
         EXPECT_FALSE(finds("k" + lowerKeyName(5)));
       }},
      {"unset mix points keep the stored ones", [](auto& d) { d.cue_in = 0, d.cue_out = -1; },
       [](auto& s, [[maybe_unused]] auto& finds) {
         // Both 0 and -1 count as unset for a mix point, one tried on each side.
         EXPECT_EQ(s.cue_in, 100);
         EXPECT_EQ(s.cue_out, 200);
       }},
      {"set mix points are stored", [](auto& d) { d.cue_in = 7, d.cue_out = 9; },
       [](auto& s, [[maybe_unused]] auto& finds) {
         EXPECT_EQ(s.cue_in, 7);
         EXPECT_EQ(s.cue_out, 9);
       }},
      {"cues and loops are always taken, cleared ones too",
       [](auto& d) {
         d.cues[0] = 0;
         d.loops[4] = {-1, -1};
         d.cue_in_user = true;
       },
       [](auto& s, [[maybe_unused]] auto& finds) {
         // Unlike a mix point, a cue of 0 overwrites the stored value. Otherwise a cue cleared on
         // the deck would come back from the database.
         EXPECT_EQ(s.cues[0], 0);
         EXPECT_EQ(s.cues[9], 1009);
         EXPECT_EQ(s.loops[4].in, -1);
         EXPECT_TRUE(s.cue_in_user);
       }},
      {"cue slot 12 becomes 0", [](auto& d) { d.current_cue = 12; }, [](auto& s, [[maybe_unused]] auto& finds) { EXPECT_EQ(s.current_cue, 0); }},
      {"cue slot 9 is kept", [](auto& d) { d.current_cue = 9; }, [](auto& s, [[maybe_unused]] auto& finds) { EXPECT_EQ(s.current_cue, 9); }},
  };
  for (auto const& c : cases) {
    // Names the case in a failure message, as the expectations run inside a lambda shared by the
    // whole table.
    SCOPED_TRACE(c.name);
    checkStoredAfter(
        [&c](QVDatabase& db, int id) {
          TQVDatabaseTrack deck;
          // The copy brings the record's id along, and the merge finds its target by that id.
          db.getTrackIdData(id, &deck);
          c.deck(deck);
          db.updateTrackMerge(&deck);
        },
        c.expect);
  }
}

TEST(QVDatabaseTest, UpdateTrackMergeOfUnknownTrackChangesNothing) {
  QVDatabase db;
  TQVDatabaseTrack stored = analysedTrack("/music/a.mp3");
  db.addOrUpdate(&stored);
  // The path matches the stored track and only the id does not, so this shows that the merge never
  // falls back to the path.
  TQVDatabaseTrack stranger = analysedTrack("/music/a.mp3");
  stranger.id = 99;
  stranger.bpm = 90;
  db.updateTrackMerge(&stranger);
  db.updateTrackMerge(nullptr);
  TQVDatabaseTrack after;
  ASSERT_TRUE(db.getTrackIdData(0, &after));
  EXPECT_EQ(after.bpm, 120);
  // With a null record the call only tells whether the id exists; false here means the merge did
  // not add the stranger.
  EXPECT_FALSE(db.getTrackIdData(99, nullptr));
}

// Gives each test its own log file in a temporary directory. The logger is one shared instance, so
// the file is opened and closed around every test.
class QVDatabaseLogTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes the framework skip the test body, so no test compares a log
  // that was never opened.
  void SetUp() override { ASSERT_TRUE(QVLogging::getInstance()->openLogFile(dir.file("log.txt").c_str())); }
  // Runs before the members are destroyed, so the log is closed by the time its directory goes.
  void TearDown() override { QVLogging::getInstance()->closeLogFile(); }
  // Reads the file while the logger still has it open, so the tests rely on each line reaching the
  // file at once.
  std::string logged() { return readFileText(dir.file("log.txt")); }
  TempDir dir;
};

// Covers the update by path, where every value has its own way of saying that there is nothing to
// store: 0 for tempo and length, null or empty for the key, and a flag for the gain.
TEST_F(QVDatabaseLogTest, UpdateTrackGuards) {
  struct Case {
    char const* name;
    float bpm;
    // The text counts minutes without an hours part: 3600000 ms are 3600 s, shown as 60:00.
    int lengthMs;
    bool played;
    char const* key;
    bool setGain;
    float gain;
    Expectation expect;
  } const cases[] = {
      {"nothing to store", 0, 0, false, nullptr, false, 0,
       [](auto& s, [[maybe_unused]] auto& finds) {
         EXPECT_EQ(s.bpm, 120);
         EXPECT_EQ(s.duration_ms, 60000);
         EXPECT_EQ(s.playCount, 0);
         EXPECT_EQ(s.pitch_key, 5);
         EXPECT_EQ(s.pgain, -2);
         EXPECT_TRUE(finds("b120.0"));
       }},
      {"tempo", 128, 0, false, nullptr, false, 0,
       [](auto& s, [[maybe_unused]] auto& finds) {
         EXPECT_EQ(s.tag(TagFieldTypes::bpmt).toStdString(), "128.0");
         EXPECT_TRUE(finds("b128.0"));
         EXPECT_FALSE(finds("b120.0"));
       }},
      {"length", 0, 3600000, false, nullptr, false, 0,
       [](auto& s, [[maybe_unused]] auto& finds) { EXPECT_EQ(s.tag(TagFieldTypes::time).toStdString(), "60:00"); }},
      {"a play", 0, 0, true, nullptr, false, 0,
       [](auto& s, [[maybe_unused]] auto& finds) {
         EXPECT_TRUE(s.playedInThisSession);
         EXPECT_EQ(s.playCount, 1);
         // The clock is read again here, some time after the play was stored, hence the margin of
         // five seconds.
         EXPECT_NEAR(static_cast<double>(s.dtPlayed), static_cast<double>(std::time(nullptr)), 5);
       }},
      {"an empty key name is no key", 0, 0, false, "", false, 0, [](auto& s, [[maybe_unused]] auto& finds) { EXPECT_EQ(s.pitch_key, 5); }},
      {"a key by any of its names", 0, 0, false, "8A", false, 0,
       [](auto& s, [[maybe_unused]] auto& finds) {
         // The name "8A" leads to index 13, and the text is then the one keyText gives for 13,
         // whichever name the caller used.
         EXPECT_EQ(s.pitch_key, 13);
         EXPECT_EQ(s.tag(TagFieldTypes::pkey).toStdString(), keyName(13));
         EXPECT_TRUE(finds("k" + lowerKeyName(13)));
       }},
      {"an unknown key name clears the index but has no text", 0, 0, false, "H", false, 0,
       [](auto& s, [[maybe_unused]] auto& finds) {
         EXPECT_EQ(s.pitch_key, 0);
         EXPECT_EQ(s.tag(TagFieldTypes::pkey).toStdString(), keyName(5));
       }},
      {"gain", 0, 0, false, nullptr, true, -7.5f,
       [](auto& s, [[maybe_unused]] auto& finds) {
         EXPECT_TRUE(s.pgainValid);
         EXPECT_EQ(s.pgain, -7.5f);
       }},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    checkStoredAfter(
        [&c](QVDatabase& db, int) {
          // The record is found by its path alone, which must be the one checkStoredAfter stores;
          // the id is not needed.
          db.updateTrack("/music/a.mp3", c.bpm, c.lengthMs, c.played, c.key, c.setGain, c.gain);
        },
        c.expect);
  }
}

TEST_F(QVDatabaseLogTest, UpdateTrackLogsTheChangeAndIgnoresUnknownPaths) {
  QVDatabase db;
  TQVDatabaseTrack stored = analysedTrack("/music/a.mp3");
  db.addOrUpdate(&stored);
  db.updateTrack("/music/missing.mp3", 128, 1000, true, "8A", true, 1);
  // An unknown path returns before anything is logged, so the file is still empty.
  EXPECT_EQ(logged(), "");
  TQVDatabaseTrack unchanged;
  ASSERT_TRUE(db.getTrackIdData(0, &unchanged));
  EXPECT_EQ(unchanged.bpm, 120);

  db.updateTrack("/music/a.mp3", 128, 61234, true, "8A", true, -1.25f);
  // The length is logged in whole seconds, 61234 ms as 61. The gain is rounded to one decimal:
  // -1.25 is exact in binary and lies halfway, so it goes to the even digit and reads -1.2.
  EXPECT_NE(logged().find("updating trackId=0 : BPM=128.00, time=61s, playedInThisSession=1, pgainValid=1 (-1.2), "
                          "keyName='8A', fn='/music/a.mp3'"),
            std::string::npos)
      << logged();
}

TEST_F(QVDatabaseLogTest, RemoveDeadFilesLogsAroundTakingTheLock) {
  QVDatabase db;
  // The file is never created, so the track counts as dead.
  TQVDatabaseTrack gone = makeTrack(dir.file("gone.mp3"));
  db.addOrUpdate(&gone);
  EXPECT_EQ(db.removeDeadFiles(), 1);
  // The whole log is compared, so adding the track and removing it must not write other lines.
  EXPECT_EQ(logged(),
            "-- jvr: removeDeadFiles before enterExclusive\n"
            "-- jvr: removeDeadFiles after enterExclusive\n");
}

TEST(QVDatabaseTest, PlaysGoToTheHistoryList) {
  QVDatabase db;
  TQVDatabaseTrack stored = analysedTrack("/music/a.mp3");
  int id = db.addOrUpdate(&stored);
  ListPtr history = makeList("History", 202);
  history->listChangedCallback = &CallbackCounter::onChanged;
  CallbackCounter::count() = 0;
  db.updateTrack("/music/a.mp3", 0, 0, false, nullptr, false, 0);
  EXPECT_EQ(history->getCount(), 0);  // no list set yet, and no play
  db.updateTrack("/music/a.mp3", 0, 0, true, nullptr, false, 0);
  EXPECT_EQ(history->getCount(), 0);
  // The play made before this call is not added afterwards; the history starts with the next one.
  db.setHistoryList(history.get());
  db.updateTrack("/music/a.mp3", 0, 0, true, nullptr, false, 0);
  db.updateTrack("/music/a.mp3", 128, 0, false, nullptr, false, 0);
  // Of the two updates since the list was set, only the play adds a row; the tempo change does
  // not.
  ASSERT_EQ(ids(*history), std::vector<int>({id}));
  TQVListTrack row;
  ASSERT_TRUE(history->getRowData(0, &row));
  EXPECT_FALSE(row.ins);
  EXPECT_NEAR(static_cast<double>(row.added), static_cast<double>(std::time(nullptr)), 5);
  EXPECT_EQ(CallbackCounter::count(), 1);
  // The list is declared after the database and so destroyed first; the database must not keep a
  // pointer to it.
  db.setHistoryList(nullptr);
}

TEST(QVDatabaseTest, AddOrUpdateGivesIdsAndKeepsThePathIndexExact) {
  QVDatabase db;
  EXPECT_EQ(db.addOrUpdate(nullptr), -1);
  TQVDatabaseTrack a = makeTrack("/m/a.mp3");
  TQVDatabaseTrack b = makeTrack("/m/b.mp3");
  EXPECT_EQ(db.addOrUpdate(&a), 0);
  EXPECT_EQ(a.id, 0);  // the caller's record learns its id
  EXPECT_EQ(db.addOrUpdate(&b), 1);

  // The record moves to another file: its old path must no longer find it.
  a.tag(TagFieldTypes::fnam) = "/m/renamed.mp3";
  // The record now carries id 0, so this updates it in place instead of adding a third one.
  EXPECT_EQ(db.addOrUpdate(&a), 0);
  TQVDatabaseTrack found;
  // An id of -1 asks for a lookup by path.
  EXPECT_FALSE(db.getTrackIdOnlyIfFound(-1, "/m/a.mp3", &found));
  ASSERT_TRUE(db.getTrackIdOnlyIfFound(-1, "/m/renamed.mp3", &found));
  EXPECT_EQ(found.id, 0);
  EXPECT_EQ(db.getTrackCount(), 2);

  // An id given by the caller is kept, and raises the next id handed out.
  TQVDatabaseTrack c = makeTrack("/m/c.mp3");
  // The ids 2 to 9 stay unused: after 10 the next one handed out is 11.
  c.id = 10;
  EXPECT_EQ(db.addOrUpdate(&c), 10);
  TQVDatabaseTrack d = makeTrack("/m/d.mp3");
  EXPECT_EQ(db.addOrUpdate(&d), 11);
}

TEST(QVDatabaseTest, PathsCompareByCodeUnitsNotByCollation) {
  QVDatabase db;
  // Texts a collation may treat as equal or reorder: case, accents, composed and decomposed.
  char const* const paths[] = {"/m/Track.mp3", "/m/track.mp3", "/m/caf\xC3\xA9.mp3", "/m/cafe\xCC\x81.mp3",
                               "/m/a b.mp3", "/m/ab.mp3"};
  for (char const* path : paths) {
    TQVDatabaseTrack t = makeTrack(path);
    db.addOrUpdate(&t);
  }
  EXPECT_EQ(db.getTrackCount(), 6);
  int expected = 0;
  for (char const* path : paths) {
    TQVDatabaseTrack found;
    ASSERT_TRUE(db.getTrackIdOnlyIfFound(-1, QVString::fromUtf8(path), &found)) << path;
    // Ids were given in the order of the table, 0 to 5. If two paths counted as equal, looking up
    // one would return the id of the other.
    EXPECT_EQ(found.id, expected++) << path;
  }
}

TEST(QVDatabaseTest, LookupsOfUnknownTracksAnswerNothing) {
  QVDatabase db;
  TQVDatabaseTrack t = makeTrack("/m/a.mp3");
  db.addOrUpdate(&t);
  TQVDatabaseTrack out;
  // This lookup needs a record to fill and answers false without one, even though id 0 exists;
  // getTrackIdData below accepts null.
  EXPECT_FALSE(db.getTrackIdOnlyIfFound(0, "/m/a.mp3", nullptr));
  EXPECT_FALSE(db.getTrackIdOnlyIfFound(5, "/m/a.mp3", &out));  // by id: the path is ignored
  EXPECT_TRUE(db.getTrackIdOnlyIfFound(0, "/nowhere", &out));
  EXPECT_FALSE(db.getTrackIdData(-1, &out));
  EXPECT_TRUE(db.getTrackIdData(0, nullptr));
  // The unsafe lookup returns a pointer instead of filling a copy, so the reading lock is held
  // around the calls and no pointer is used after it is released.
  db.lockDatabaseForReading();
  // An unknown id gives null whichever way the flag is set.
  EXPECT_EQ(db.getTrackIdDataUnsafe(3, true), nullptr);
  EXPECT_EQ(db.getTrackIdDataUnsafe(3, false), nullptr);
  EXPECT_NE(db.getTrackIdDataUnsafe(0, true), nullptr);
  db.unlockDatabaseForReading();
  EXPECT_EQ(db.getTrackCount(), 1);  // lookups never add records
}

// The type is 1 for video extensions, 2 for a zip or for audio with a cdg file of the same name
// beside it, and 0 otherwise. Case does not matter, and a dot in a directory name is no extension.
TEST(QVDatabaseTest, MediaTypeByExtension) {
  TempDir dir;
  writeFileText(dir.file("kar.mp3"), "x");
  writeFileText(dir.file("kar.cdg"), "x");
  writeFileText(dir.file("kar2.WAV"), "x");
  writeFileText(dir.file("kar2.cdg"), "x");
  // Has no cdg file beside it, so it stays plain audio.
  writeFileText(dir.file("plain.mp3"), "x");
  struct Case {
    std::string path;
    int type;
  } const cases[] = {
      {"/m/clip.avi", 1},        {"/m/clip.MKV", 1},        {"/m/clip.divx", 1},  {"/m/clip.mpe", 1},
      {"/m/clip.vob", 1},        {"/m/song.mp4", 1},        {"/m/song.zip", 2},   {"/m/song.flac", 0},
      {"/m/song", 0},            {"/m.avi/song", 0},        {dir.file("kar.mp3"), 2},
      {dir.file("kar2.WAV"), 2}, {dir.file("plain.mp3"), 0}, {"/m/missing.mp3", 0},
  };
  for (auto const& c : cases) EXPECT_EQ(QVDatabase::getFileMediaType(QVString::fromUtf8(c.path)), c.type) << c.path;
}

TEST(QVDatabaseTest, SetHighlightStoresTheIndexAndFlagsTheRows) {
  QVDatabase db;
  TQVDatabaseTrack t = makeTrack("/m/a.mp3");
  int id = db.addOrUpdate(&t);
  ListPtr list = makeList();
  list->addLine(row(id), -1, false, true);
  // Called for its side effect: reading the flag clears it, so the check below sees only what
  // setHighlight does.
  list->needsRefresh();
  db.setHighlight(id, 4);
  TQVDatabaseTrack out;
  db.getTrackIdData(id, &out);
  EXPECT_EQ(out.hid, 4);
  EXPECT_TRUE(list->needsRefresh());
  db.setHighlight(42, 4);  // not stored: nothing, no flag
  // The read two lines up cleared the flag again, so false means that the unknown id set nothing.
  EXPECT_FALSE(list->needsRefresh());
}

// ---- removing dead files ----

class QVDatabaseDeadFilesTest : public ::testing::Test {
 protected:
  int add(std::string const& path) {
    TQVDatabaseTrack t = makeTrack(path);
    return db.addOrUpdate(&t);
  }
  TempDir dir;
  QVDatabase db;
};

TEST_F(QVDatabaseDeadFilesTest, RemovesMissingFilesButKeepsDollarPaths) {
  writeFileText(dir.file("here.mp3"), "x");
  int here = add(dir.file("here.mp3"));
  int gone = add(dir.file("gone.mp3"));
  // No such file exists, yet the track stays because of the dollar sign in its path.
  int stream = add("spotify:track:abc$");
  int alsoGone = add(dir.file("also.mp3"));
  EXPECT_EQ(db.removeDeadFiles(), 2);
  EXPECT_TRUE(db.getTrackIdData(here, nullptr));
  EXPECT_TRUE(db.getTrackIdData(stream, nullptr));
  EXPECT_FALSE(db.getTrackIdData(gone, nullptr));
  EXPECT_FALSE(db.getTrackIdData(alsoGone, nullptr));
  TQVDatabaseTrack out;
  EXPECT_FALSE(db.getTrackIdOnlyIfFound(-1, QVString::fromUtf8(dir.file("gone.mp3")), &out));
  // A second pass finds nothing left to remove, and the kept stream is not counted.
  EXPECT_EQ(db.removeDeadFiles(), 0);
}

TEST_F(QVDatabaseDeadFilesTest, RenamedTrackLeavesNoStalePathBehind) {
  writeFileText(dir.file("new.mp3"), "x");
  TQVDatabaseTrack t = makeTrack(dir.file("old.mp3"));
  int id = db.addOrUpdate(&t);
  t.tag(TagFieldTypes::fnam) = QVString::fromUtf8(dir.file("new.mp3"));
  db.addOrUpdate(&t);
  EXPECT_EQ(db.removeDeadFiles(), 0);  // the old path is gone, but it no longer names the track
  TQVDatabaseTrack out;
  EXPECT_FALSE(db.getTrackIdOnlyIfFound(-1, QVString::fromUtf8(dir.file("old.mp3")), &out));
  ASSERT_TRUE(db.getTrackIdOnlyIfFound(-1, QVString::fromUtf8(dir.file("new.mp3")), &out));
  EXPECT_EQ(out.id, id);
}

TEST_F(QVDatabaseDeadFilesTest, SharedPathKeepsTheSurvivorsEntry) {
  // Two records claim one path; removing the one the index no longer names must not drop the
  // entry of the other.
  writeFileText(dir.file("x.mp3"), "x");
  TQVDatabaseTrack first = makeTrack(dir.file("gone.mp3"));
  int firstId = db.addOrUpdate(&first);
  TQVDatabaseTrack second = makeTrack(dir.file("gone.mp3"));
  // The path is already taken, but the second record still gets an id of its own and takes over
  // the path's entry.
  int secondId = db.addOrUpdate(&second);
  second.tag(TagFieldTypes::fnam) = QVString::fromUtf8(dir.file("x.mp3"));
  db.addOrUpdate(&second);
  // Only the first record still names the missing file; the second was moved to one that exists.
  EXPECT_EQ(db.removeDeadFiles(), 1);
  EXPECT_FALSE(db.getTrackIdData(firstId, nullptr));
  TQVDatabaseTrack out;
  ASSERT_TRUE(db.getTrackIdOnlyIfFound(-1, QVString::fromUtf8(dir.file("x.mp3")), &out));
  EXPECT_EQ(out.id, secondId);
}

TEST_F(QVDatabaseDeadFilesTest, PurgesEveryListOfTheRemovedTracks) {
  writeFileText(dir.file("a.mp3"), "x");
  writeFileText(dir.file("b.mp3"), "x");
  int a = add(dir.file("a.mp3"));
  int b = add(dir.file("b.mp3"));
  int dead = add(dir.file("dead.mp3"));
  ListPtr playlist = makeList("playlist");
  ListPtr untouched = makeList("untouched");
  // The rows become a, dead, b, dead at 0 to 3, with the removed track both before and after b.
  // Its rows are marked as inserted, so the count of marked rows has to drop with them.
  for (int id : {a, dead, b, dead}) playlist->addLine(row(id, id == dead), -1, false, true);
  for (int id : {a, b}) untouched->addLine(row(id), -1, false, true);
  playlist->insert(2, 1);  // b marked as well
  // Both cursors stand on b, a row that survives, to show that they are treated differently.
  playlist->setMainCursor(2, false, true);
  playlist->setNextCursor(2, true);
  untouched->setMainCursor(1, false, true);
  playlist->listChangedCallback = &CallbackCounter::onChanged;
  untouched->listChangedCallback = &CallbackCounter::onChanged;
  CallbackCounter::count() = 0;
  // Clears the flags that filling the lists may have set.
  playlist->needsRefresh();
  untouched->needsRefresh();

  EXPECT_EQ(db.removeDeadFiles(), 1);
  EXPECT_EQ(ids(*playlist), std::vector<int>({a, b}));
  // Three rows were marked, the two dead ones and b; only b is left.
  EXPECT_EQ(playlist->getTotalInserted(), 1);
  // The main cursor is dropped although its row survives, while the next cursor follows its row
  // from 2 to 1, as one removed row lay before it.
  EXPECT_EQ(playlist->getMainCursor(), -1);
  EXPECT_EQ(playlist->getNextCursor(), 1);  // still on b
  EXPECT_EQ(playlist->sortColumn.load(), TagFieldTypes::numb);
  EXPECT_TRUE(playlist->needsRefresh());
  EXPECT_FALSE(playlist->needsScrollToCursor());
  // Both lists report to the same counter, so 1 also means that the untouched list was not
  // notified.
  EXPECT_EQ(CallbackCounter::count(), 1);
  // A list without rows of the removed track keeps its state.
  EXPECT_EQ(untouched->getMainCursor(), 1);
  EXPECT_FALSE(untouched->needsRefresh());
}

TEST_F(QVDatabaseDeadFilesTest, NextCursorOnARemovedRowIsCleared) {
  int dead = add(dir.file("dead.mp3"));
  int stream = add("net:1$");
  ListPtr list = makeList();
  for (int id : {stream, dead}) list->addLine(row(id), -1, false, true);
  // Row 1 is the dead track, so there is no row left for the cursor to follow.
  list->setNextCursor(1, true);
  EXPECT_EQ(db.removeDeadFiles(), 1);
  EXPECT_EQ(ids(*list), std::vector<int>({stream}));
  EXPECT_EQ(list->getNextCursor(), -1);
}

// ---- the worker ----

std::atomic<int> workerCallbacks{0};
// Written on the worker and read by the test, hence atomic. The callback captures nothing, so what
// it uses must have static storage.
std::atomic<bool> workerThreadSeen{false};

TEST(QVDatabaseWorkerTest, RequestsReachTheirTargetOnTheWorkerAndStopIsOrderly) {
  workerCallbacks = 0;
  workerThreadSeen = false;
  auto db = std::make_unique<QVDatabase>();
  EXPECT_TRUE(db->isAsyncOpsRunning());
  ListPtr target = makeList();
  static std::thread::id testThread;
  // Assigned apart from the declaration, because a static is initialised only once while the test
  // may run repeatedly in one process, possibly on another thread.
  testThread = std::this_thread::get_id();
  target->listChangedCallback = [](QVList*) {
    if (std::this_thread::get_id() != testThread) workerThreadSeen = true;
    ++workerCallbacks;
  };
  db->addFolder("/m/folder", target.get(), true);  // wakes the worker at once
  db->addFile("/m/a.mp3", target.get());           // taken up at the next interval
  db->addFile("/m/b.mp3", nullptr);
  // Waits up to ten seconds, 1000 rounds of 10 ms, but ends as soon as both callbacks have come.
  for (int i = 0; i < 1000 && workerCallbacks < 2; ++i) QVThread::sleep_ms(10);
  // Three requests were made, but the one without a target list has nobody to notify.
  EXPECT_EQ(workerCallbacks, 2);
  EXPECT_TRUE(workerThreadSeen);

  // Must come before the locals are destroyed: target goes before db, and the worker must no
  // longer use it by then.
  db->stopAsyncOps();
  EXPECT_FALSE(db->isAsyncOpsRunning());
  db->addFolder("/m/late", target.get(), false);  // refused after the stop, nothing leaks
  // A second stop is allowed and changes nothing.
  db->stopAsyncOps();
  // Gives a request wrongly accepted after the stop time to show itself as a third callback.
  QVThread::sleep_ms(250);
  EXPECT_EQ(workerCallbacks, 2);
}

}  // namespace
