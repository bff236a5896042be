#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <clocale>
#include <ctime>
#include <filesystem>
#include <functional>
#include <locale>
#include <string>
#include <thread>
#include <vector>

#include "common/QVLogging.h"
#include "common/UserNotices.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "tests/database/LibraryTestSupport.h"
#include "tests/database/TrackRecordExpectations.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPaths.h"

using namespace librarytest;
namespace fs = std::filesystem;

namespace {

std::string const kHeader =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<!-- Velmorant data file. Copyright (c) the Velmorant developers. -->\n";

std::string goldenPath() { return testpaths::dataDir() + "/database/small-library.xml"; }

// A track with every attribute the file carries set, and awkward texts.
TQVDatabaseTrack everyAttribute() {
  TQVDatabaseTrack r;
  auto set = [&r](TagFieldTypes f, char const* text) { r.tag(f) = QVString::fromUtf8(text); };
  set(TagFieldTypes::arti, "A & B");
  set(TagFieldTypes::titl, "T\xC3\xAFtle \"q\"");
  set(TagFieldTypes::bpmt, "128.0");
  set(TagFieldTypes::time, "03:35");
  set(TagFieldTypes::genr, "House");
  set(TagFieldTypes::pkey, "Am");
  set(TagFieldTypes::comm, "<c>");
  set(TagFieldTypes::albm, "Alb");
  set(TagFieldTypes::trck, "3");
  set(TagFieldTypes::year, "1999");
  set(TagFieldTypes::fnam, "/m/a.mp3");
  r.bpm = 128;
  r.suggested_bpm = 64;
  r.duration_ms = 215000;
  r.pgain = -2.5f;
  r.pgainValid = true;
  r.pitch_key = 5;
  r.eql = 0.5f;
  r.eqm = 1;
  r.eqh = 0.25f;
  r.current_cue = 9;
  r.cues[0] = 100;
  r.cues[2] = 300;
  r.cue_in = 10;
  r.cue_out = 200000;
  r.cue_in_user = true;
  r.loops[0] = {1000, 2000};
  r.loops[2] = {0, 5};  // no in point: not written
  r.size = 123456;
  r.gnr1 = 35;
  r.gnr3 = 7;
  r.hid = 2;
  r.highlightColor[0] = 1;
  r.highlightColor[1] = 0.5f;
  r.highlightColor[2] = 0;
  r.highlightColor[3] = 1;
  r.highlightColorSet = true;
  r.mediatype = 0;
  r.ostatus = 2;
  r.unreadable = true;
  r.imgurl = "http://x/i.jpg";
  r.isnew = true;
  r.rating = 4.5f;
  r.playCount = 7;
  r.bitRate = 320000;
  r.bitDepth = 16;
  r.sr = 44100;
  r.ch = 2;
  r.dtAdded = 4102444800;  // 2100: beyond 32 bits
  r.dtPlayed = 1700000000;
  return r;
}

// The lists a load hands out, created on demand and removed with the test.
struct ListsByName {
  std::vector<ListPtr> lists;
  bool refuse = false;  // answer null, as for a list type the browser does not know

  static QVList* create(QVString const& name, int type, int subtype, void* self) {
    auto* me = static_cast<ListsByName*>(self);
    if (me->refuse || name == QVString("skip")) return nullptr;
    for (ListPtr& list : me->lists) {
      if (list->name == name) return list.get();
    }
    me->lists.push_back(ListPtr(QVList::create(name, true, type, subtype)));
    return me->lists.back().get();
  }
  QVList* find(char const* name) {
    for (ListPtr& list : lists) {
      if (list->name == QVString(name)) return list.get();
    }
    return nullptr;
  }
};

std::string fileWithTracks(std::string const& trackLines, std::string const& rest = "") {
  return kHeader + "<database version=\"1\">\n<tracks>\n" + trackLines + "</tracks>\n" + rest + "</database>\n";
}

class QVDatabaseFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QVLogging::getInstance()->openLogFile(dir.file("log.txt").c_str())); }
  void TearDown() override { QVLogging::getInstance()->closeLogFile(); }
  std::string logged() { return readFileText(dir.file("log.txt")); }

  // The small library of the golden file: two tracks, a filtered playlist, one with a marked
  // row, an empty one and a list that is not kept.
  void buildSmallLibrary(QVDatabase& db) {
    TQVDatabaseTrack a = everyAttribute();
    TQVDatabaseTrack b = makeTrack("/m/b.mp3");
    b.mediatype = 0;
    db.addOrUpdate(&a);
    db.addOrUpdate(&b);
    set.reset(QVList::create("Set & more", true, 3, 1));
    TQVListTrack second = row(0);
    second.added = 1700000100;
    set->addLine(row(1), -1, false, true);
    set->addLine(second, -1, false, true);
    set->setMainCursor(1, false, true);
    // Saving ends every filter, which unmarks the rows: no mark reaches the file.
    marks.reset(QVList::create("Marks", true, 2, 0));
    marks->addLine(row(0, true), -1, false, true);
    marks->setMainCursor(0, false, true);
    empty.reset(QVList::create("Empty", true, 0, 0));
    scratch.reset(QVList::create("not kept", false, 0, 0));
    scratch->addLine(row(0), -1, false, true);
    // A sticky filter hiding a row: the file still holds every row.
    set->filter(nullptr, -1, 0, 0, 0, 0, "", "", false, 1700000000, 1700000050, true);
    ASSERT_LT(set->getCount(), 2);
  }

  // Loads `text` as a database file into `db`.
  bool loadText(QVDatabase& db, std::string const& text, ListsByName* lists = nullptr) {
    writeFileText(dir.file("in.xml"), text);
    return db.load(QVString::fromUtf8(dir.file("in.xml")), lists ? &ListsByName::create : nullptr, lists);
  }

  TempDir dir;
  ListPtr set;
  ListPtr marks;
  ListPtr empty;
  ListPtr scratch;
};

TEST_F(QVDatabaseFileTest, SmallLibraryIsWrittenByteForByte) {
  QVDatabase db;
  buildSmallLibrary(db);
  std::string path = dir.file("database.xml");
  ASSERT_TRUE(db.save(QVString::fromUtf8(path), true));
  std::string written = readFileText(path);
  std::string expected = readFileText(goldenPath());
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(written, expected) << "see " << testpaths::differenceFromGolden(goldenPath(), written);
  EXPECT_EQ(set->getCount(), 2);  // saving ended the sticky filter
  EXPECT_NE(logged().find("db written OK"), std::string::npos);

  // Without lists the file ends after the tracks.
  ASSERT_TRUE(db.save(QVString::fromUtf8(path), false));
  written = readFileText(path);
  EXPECT_EQ(written, expected.substr(0, expected.find("<lists>")) + "</database>\n");
}

// The save at close formats the records by several threads, a range of slots each: the file
// must be the one a plain save writes, a change made just before it must be in it, and one
// abandoned at its deadline must leave the file as it was.
TEST_F(QVDatabaseFileTest, TheSaveAtCloseWritesWhatASaveWritesAndAnAbandonedOneLeavesTheFile) {
  QVDatabase db;
  buildSmallLibrary(db);
  for (int i = 0; i < 9000; ++i) {
    TQVDatabaseTrack t = makeTrack("/many/" + std::to_string(i) + ".mp3", "artist " + std::to_string(i % 97),
                                   "title <" + std::to_string(i) + "> & \"more\"");
    t.bpm = 90.0f + static_cast<float>(i % 50);
    db.addOrUpdate(&t);
  }
  QVString const finalPath = QVString::fromUtf8(dir.file("final.xml"));
  QVString const plainPath = QVString::fromUtf8(dir.file("plain.xml"));
  TQVDatabaseTrack changed;
  ASSERT_TRUE(db.getTrackIdData(4321, &changed));
  changed.tag(TagFieldTypes::titl) = QVString::fromUtf8("changed just before the close");
  db.addOrUpdate(&changed);

  db.beginFinalSave(finalPath);
  ASSERT_TRUE(db.finishFinalSave(60000));
  ASSERT_TRUE(db.save(plainPath, true));
  std::string const saved = readFileText(dir.file("final.xml"));
  EXPECT_EQ(saved, readFileText(dir.file("plain.xml")));
  EXPECT_NE(saved.find("changed just before the close"), std::string::npos);
  EXPECT_EQ(saved.rfind("</database>\n"), saved.size() - 12);

  // Given no time at all: either it was done already, or the file is the previous one whole
  // and no temporary is left beside it.
  changed.tag(TagFieldTypes::titl) = QVString::fromUtf8("changed again");
  db.addOrUpdate(&changed);
  db.beginFinalSave(finalPath);
  bool const done = db.finishFinalSave(0);
  std::string const after = readFileText(dir.file("final.xml"));
  if (done) {
    EXPECT_NE(after.find("changed again"), std::string::npos);
  } else {
    EXPECT_EQ(after, saved);
    EXPECT_NE(logged().find("abandoned; the file is left as it was"), std::string::npos);
  }
  std::vector<std::string> others;
  for (auto const& entry : fs::directory_iterator(dir.path()))
    if (std::string name = entry.path().filename().string(); name != "final.xml" && name.find("final") != std::string::npos)
      others.push_back(name);
  EXPECT_TRUE(others.empty()) << "a temporary was left behind: " << others.front();
  EXPECT_FALSE(db.finishFinalSave(0)) << "nothing left to wait for";
}

// The save at close leaves alone a file that holds the library already (at 100 000 tracks
// writing and flushing it is most of the time a close takes), and writes every kind of change
// made since the file was read: a track's details, a cue, a play in the history, a playlist's
// rows or cursor, a new list, and a file another program replaced meanwhile.
TEST_F(QVDatabaseFileTest, TheSaveAtCloseWritesOnlyWhatChangedSinceTheFileWasRead) {
  std::string const original = dir.file("original.xml");
  {
    QVDatabase db;
    db.stopAsyncOps();
    ListsByName lists;
    for (int i = 0; i < 4; ++i) {
      TQVDatabaseTrack t = makeTrack("/m/" + std::to_string(i) + ".mp3", "artist", "title " + std::to_string(i));
      t.dtAdded = 1700000000 + i;
      db.addOrUpdate(&t);
    }
    QVList* history = ListsByName::create(QVString("History"), 1, 0, &lists);
    history->addLine(row(0), -1, false, true);
    QVList* set = ListsByName::create(QVString("Set"), 3, 0, &lists);
    for (int id : {1, 2, 3}) set->addLine(row(id), -1, false, true);
    set->setMainCursor(1, false, true);
    ASSERT_TRUE(db.save(QVString::fromUtf8(original), true));
  }
  auto changeTrack = [](QVDatabase& db, auto&& change) {
    TQVDatabaseTrack t;
    ASSERT_TRUE(db.getTrackIdData(2, &t));
    change(t);
    db.addOrUpdate(&t);
  };
  auto track = [](QVDatabase& db) {
    TQVDatabaseTrack t;
    EXPECT_TRUE(db.getTrackIdData(2, &t));
    return t;
  };
  struct Case {
    char const* what;
    std::function<void(QVDatabase&, ListsByName&, std::string const& file)> change;
    std::function<void(QVDatabase&, ListsByName&)> check;  // null: the file is not written
  };
  std::vector<Case> const cases = {
      {"nothing", [](QVDatabase&, ListsByName&, std::string const&) {}, nullptr},
      {"a track's title",
       [&](QVDatabase& db, ListsByName&, std::string const&) {
         changeTrack(db, [](TQVDatabaseTrack& t) { t.tag(TagFieldTypes::titl) = QVString("renamed"); });
       },
       [&](QVDatabase& db, ListsByName&) { EXPECT_EQ(track(db).tag(TagFieldTypes::titl).toStdString(), "renamed"); }},
      {"a cue",
       [&](QVDatabase& db, ListsByName&, std::string const&) {
         changeTrack(db, [](TQVDatabaseTrack& t) { t.cues[3] = 123456; });
       },
       [&](QVDatabase& db, ListsByName&) { EXPECT_EQ(track(db).cues[3], 123456); }},
      {"a play in the history",
       [](QVDatabase& db, ListsByName& lists, std::string const&) {
         db.setHistoryList(lists.find("History"));
         db.updateTrack(QVString("/m/3.mp3"), 0, 0, true, nullptr, false, 0);
         db.setHistoryList(nullptr);
       },
       [](QVDatabase&, ListsByName& lists) { EXPECT_EQ(ids(*lists.find("History")), (std::vector<int>{0, 3})); }},
      {"a playlist's rows",
       [](QVDatabase&, ListsByName& lists, std::string const&) { lists.find("Set")->moveTo(0, 2); },
       [](QVDatabase&, ListsByName& lists) { EXPECT_EQ(ids(*lists.find("Set")), (std::vector<int>{2, 3, 1})); }},
      {"a playlist's cursor",
       [](QVDatabase&, ListsByName& lists, std::string const&) { lists.find("Set")->setMainCursor(2, false, true); },
       [](QVDatabase&, ListsByName& lists) { EXPECT_EQ(lists.find("Set")->getMainCursor(), 2); }},
      {"a new playlist",
       [](QVDatabase&, ListsByName& lists, std::string const&) {
         ListsByName::create(QVString("New"), 3, 0, &lists)->addLine(row(1), -1, false, true);
       },
       [](QVDatabase&, ListsByName& lists) {
         ASSERT_NE(lists.find("New"), nullptr);
         EXPECT_EQ(ids(*lists.find("New")), std::vector<int>{1});
       }},
      {"the file replaced by another program",
       [](QVDatabase&, ListsByName&, std::string const& file) {
         std::string const text = readFileText(file);
         writeFileText(file, text.substr(0, text.find("<lists>")) + "</database>\n");
       },
       [](QVDatabase&, ListsByName& lists) { EXPECT_NE(lists.find("Set"), nullptr) << "the lists are back"; }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string const file = dir.file("database.xml");
    fs::copy_file(original, file, fs::copy_options::overwrite_existing);
    struct stat before {};
    {
      QVDatabase db;
      db.stopAsyncOps();
      ListsByName lists;
      ASSERT_TRUE(db.load(QVString::fromUtf8(file), &ListsByName::create, &lists));
      ASSERT_EQ(::stat(file.c_str(), &before), 0);
      c.change(db, lists, file);
      db.beginFinalSave(QVString::fromUtf8(file));
      ASSERT_TRUE(db.finishFinalSave(60000));
    }
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    bool const rewritten = after.st_ino != before.st_ino || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
                           after.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
    EXPECT_EQ(rewritten, c.check != nullptr);
    if (!c.check) continue;
    QVDatabase reread;
    reread.stopAsyncOps();
    ListsByName lists;
    ASSERT_TRUE(reread.load(QVString::fromUtf8(file), &ListsByName::create, &lists));
    c.check(reread, lists);
  }
}

// A load that had to complete or leave out what the file holds, or a save since that wrote
// only the records, leaves the file behind the library: the close writes it.
TEST_F(QVDatabaseFileTest, TheSaveAtCloseWritesAFileTheLoadDidNotTakeAsItWas) {
  std::string const file = dir.file("database.xml");
  auto const track = [](char const* extra) {
    return std::string("<track id=\"0\" fnam=\"/m/a.mp3\" titl=\"A\" ") + extra + "/>\n";
  };
  struct Case {
    char const* what;
    std::string text;
    bool recordsOnlySave = false;
  };
  std::vector<Case> const cases = {
      {"a track without the time it was added", kHeader + "<database version=\"1\">\n<tracks>\n" + track("") +
                                                    "</tracks>\n</database>\n"},
      {"a track without a path", kHeader + "<database version=\"1\">\n<tracks>\n" + track("dtAdded=\"5\"") +
                                     "<track id=\"1\" dtAdded=\"5\"/>\n</tracks>\n</database>\n"},
      {"a list no view took", kHeader + "<database version=\"1\">\n<tracks>\n" + track("dtAdded=\"5\"") +
                                  "</tracks>\n<lists>\n  <list name=\"skip\" type=\"3\" subtype=\"0\" cursor=\"-1\">\n"
                                  "    <item id=\"0\"/>\n  </list>\n</lists>\n</database>\n"},
      {"a save of the records only", kHeader + "<database version=\"1\">\n<tracks>\n" + track("dtAdded=\"5\"") +
                                         "</tracks>\n</database>\n",
       true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    writeFileText(file, c.text);
    QVDatabase db;
    db.stopAsyncOps();
    ListsByName lists;
    db.load(QVString::fromUtf8(file), &ListsByName::create, &lists);
    if (c.recordsOnlySave) { ASSERT_TRUE(db.save(QVString::fromUtf8(file), false)); }
    std::string const before = readFileText(file);
    db.beginFinalSave(QVString::fromUtf8(file));
    ASSERT_TRUE(db.finishFinalSave(60000));
    EXPECT_NE(readFileText(file), before);
  }
}

TEST_F(QVDatabaseFileTest, RoundTripKeepsEveryAttributeAndTheLists) {
  QVDatabase db;
  ListsByName lists;
  ASSERT_TRUE(db.load(QVString::fromUtf8(goldenPath()), &ListsByName::create, &lists));
  TQVDatabaseTrack a;
  ASSERT_TRUE(db.getTrackIdData(0, &a));
  TQVDatabaseTrack expected = everyAttribute();
  expected.id = 0;
  expectSameTrackRecord(a, expected, TrackRecordPart::kAsStoredInAFile);
  TQVDatabaseTrack b;
  ASSERT_TRUE(db.getTrackIdData(1, &b));
  TQVDatabaseTrack bare = makeTrack("/m/b.mp3");
  bare.id = 1;
  bare.mediatype = 0;
  bare.bitRate = bare.bitDepth = bare.sr = bare.ch = -1;  // not in the file: read as -1
  expectSameTrackRecord(b, bare, TrackRecordPart::kAsStoredInAFile);
  EXPECT_NE(logged().find("finish reading db (2 tracks, 3 lists)[2]"), std::string::npos);

  QVList* set = lists.find("Set & more");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->type, 3);
  EXPECT_EQ(set->subtype, 1);
  EXPECT_EQ(ids(*set), std::vector<int>({1, 0}));
  TQVListTrack r;
  ASSERT_TRUE(set->getRowData(0, &r));
  EXPECT_FALSE(r.ins);
  EXPECT_EQ(r.added, -1);
  ASSERT_TRUE(set->getRowData(1, &r));
  EXPECT_EQ(r.added, 1700000100);
  EXPECT_EQ(set->getMainCursor(), 1);
  ASSERT_NE(lists.find("Marks"), nullptr);
  EXPECT_EQ(lists.find("Marks")->getMainCursor(), 0);
  EXPECT_FALSE(set->canResetSortOrder());
  ASSERT_NE(lists.find("Empty"), nullptr);
  EXPECT_EQ(lists.find("Empty")->getCount(), 0);

  // Written again, the same bytes.
  std::string path = dir.file("again.xml");
  ASSERT_TRUE(db.save(QVString::fromUtf8(path), true));
  EXPECT_EQ(readFileText(path), readFileText(goldenPath()));
}

TEST_F(QVDatabaseFileTest, DecimalCommaLocaleChangesNothing) {
  std::string savedC = std::setlocale(LC_ALL, nullptr);
  std::locale savedGlobal;
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no decimal-comma locale installed";
  std::locale::global(std::locale("de_DE.UTF-8"));
  std::string path = dir.file("database.xml");
  bool saved = false;
  bool loaded = false;
  bool found = false;
  TQVDatabaseTrack a;
  {
    QVDatabase db;
    buildSmallLibrary(db);
    saved = db.save(QVString::fromUtf8(path), true);
    QVDatabase again;
    loaded = again.load(QVString::fromUtf8(path), nullptr, nullptr);
    found = again.getTrackIdData(0, &a);
  }
  // The locale changes back only once the databases' workers have ended: a process sets its
  // locale before it starts threads, never while they read it.
  std::locale::global(savedGlobal);
  std::setlocale(LC_ALL, savedC.c_str());

  ASSERT_TRUE(saved);
  EXPECT_EQ(readFileText(path), readFileText(goldenPath()));
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(found);
  TQVDatabaseTrack expected = everyAttribute();
  expected.id = 0;
  expectSameTrackRecord(a, expected, TrackRecordPart::kAsStoredInAFile);
}

TEST_F(QVDatabaseFileTest, ReaderRulesAndClamps) {
  struct Case {
    char const* attributes;
    std::function<void(TQVDatabaseTrack const&)> check;
  } const cases[] = {
      {"currentcue=\"10\"", [](auto& r) { EXPECT_EQ(r.current_cue, 9); }},
      {"currentcue=\"1\"", [](auto& r) { EXPECT_EQ(r.current_cue, 0); }},
      {"currentcue=\"11\"", [](auto& r) { EXPECT_EQ(r.current_cue, 0); }},  // beyond the cue slots
      {"currentcue=\"-4\"", [](auto& r) { EXPECT_EQ(r.current_cue, 0); }},
      {"duration=\"215\"", [](auto& r) { EXPECT_EQ(r.duration_ms, 215000); }},
      {"duration_ms=\"0\"", [](auto& r) { EXPECT_EQ(r.duration_ms, -1); }},
      {"duration_ms=\"5\" duration=\"215\"", [](auto& r) { EXPECT_EQ(r.duration_ms, 5); }},
      {"cue3=\"-5\" cue_in=\"-2\"",
       [](auto& r) {
         EXPECT_EQ(r.cues[2], 0);
         EXPECT_EQ(r.cue_in, 0);
         EXPECT_EQ(r.cue_out, -1);  // missing
       }},
      {"mediatype=\"-3\" ostatus=\"9\"",
       [](auto& r) {
         EXPECT_EQ(r.mediatype, 0);
         EXPECT_EQ(r.ostatus, 4);
       }},
      {"ostatus=\"-1\" playCount=\"-6\"",
       [](auto& r) {
         EXPECT_EQ(r.ostatus, 0);
         EXPECT_EQ(r.playCount, 0);
       }},
      {"pitch_key=\"31\" gnr1=\"300\" gnr2=\"-9\"",
       [](auto& r) {
         EXPECT_EQ(r.pitch_key, 24);
         EXPECT_EQ(r.gnr1, 254);
         EXPECT_EQ(r.gnr2, -1);
         EXPECT_EQ(r.gnr3, -1);  // missing
       }},
      {"pitch_key=\"-2\"", [](auto& r) { EXPECT_EQ(r.pitch_key, 0); }},
      {"",
       [](auto& r) {
         EXPECT_EQ(r.suggested_bpm, -1);
         EXPECT_FALSE(r.pgainValid);
         EXPECT_FALSE(r.highlightColorSet);
         EXPECT_EQ(r.dtPlayed, 0);
         int64_t now = static_cast<int64_t>(std::time(nullptr));
         EXPECT_LE(r.dtAdded, now);
         EXPECT_GE(r.dtAdded, now - 60);  // missing: the time of the load
       }},
      {"dtAdded=\"4102444800\" dtPlayed=\"2147483648\"",
       [](auto& r) {
         EXPECT_EQ(r.dtAdded, 4102444800);
         EXPECT_EQ(r.dtPlayed, 2147483648);
       }},
      {"isnew=\"YES\" explicit=\"1\" cue_in_user=\"no\" cue_out_user=\"ok\"",
       [](auto& r) {
         EXPECT_TRUE(r.isnew);
         EXPECT_TRUE(r.explicit_);
         EXPECT_FALSE(r.cue_in_user);
         EXPECT_TRUE(r.cue_out_user);
       }},
      {"highlightColor=\"#FF000080\" pgain=\"0\"",
       [](auto& r) {
         EXPECT_TRUE(r.highlightColorSet);
         EXPECT_EQ(r.highlightColor[0], 1.0f);
         EXPECT_NEAR(r.highlightColor[3], 0.5f, 0.01f);
         EXPECT_TRUE(r.pgainValid);
       }},
      {"arti=\"a &amp; b &#x263A; &lt;x&gt;\" titl=\"\"",
       [](auto& r) {
         EXPECT_EQ(r.tag(TagFieldTypes::arti).toStdString(), "a & b \xE2\x98\xBA <x>");
         EXPECT_TRUE(r.tag(TagFieldTypes::titl).isEmpty());
       }},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.attributes);
    QVDatabase db;
    ASSERT_TRUE(loadText(db, fileWithTracks(std::string("<track id=\"4\" fnam=\"/x.mp3\" ") + c.attributes + " />\n")));
    TQVDatabaseTrack r;
    ASSERT_TRUE(db.getTrackIdData(4, &r));
    c.check(r);
  }
}

// The reader expects each track's attributes in the order the last track had them: tracks that
// name them in another order, leave some out or carry names it does not know read their own.
TEST_F(QVDatabaseFileTest, AttributesInAnyOrderReadAsTheirTracksHaveThem) {
  struct Track {
    char const* attributes;
    float bpm;
    int cue1;
    float rating;
  } const tracks[] = {
      {"id=\"0\" fnam=\"/0.mp3\" bpm=\"120\" cue1=\"1000\" rating=\"3\"", 120, 1000, 3},
      {"id=\"1\" bpm=\"121\" fnam=\"/1.mp3\" rating=\"4\"", 121, 0, 4},
      {"id=\"2\" fnam=\"/2.mp3\" other=\"9\" cue1=\"3000\"", 0, 3000, 0},
      {"id=\"3\" fnam=\"/3.mp3\" bpm=\"123\" cue1=\"4000\" rating=\"5\"", 123, 4000, 5},
      {"rating=\"1\" cue1=\"5000\" bpm=\"124\" fnam=\"/4.mp3\" id=\"4\"", 124, 5000, 1},
      {"id=\"5\" fnam=\"/5.mp3\" other=\"9\" bpm=\"125\" cue1=\"6000\" rating=\"2\"", 125, 6000, 2},
  };
  std::string elements;
  for (Track const& t : tracks) elements += std::string("<track ") + t.attributes + " />\n";
  QVDatabase db;
  ASSERT_TRUE(loadText(db, fileWithTracks(elements)));
  for (int id = 0; id < static_cast<int>(std::size(tracks)); ++id) {
    SCOPED_TRACE(tracks[id].attributes);
    TQVDatabaseTrack r;
    ASSERT_TRUE(db.getTrackIdData(id, &r));
    EXPECT_EQ(r.tag(TagFieldTypes::fnam).toStdString(), "/" + std::to_string(id) + ".mp3");
    EXPECT_EQ(r.bpm, tracks[id].bpm);
    EXPECT_EQ(r.cues[0], tracks[id].cue1);
    EXPECT_EQ(r.rating, tracks[id].rating);
  }
}

// A track element without a file name is no track: none is stored with an empty path, and
// one log line counts them all.
TEST_F(QVDatabaseFileTest, TracksWithoutAFileNameAreSkippedAndCounted) {
  QVDatabase db;
  ASSERT_TRUE(loadText(db, fileWithTracks("<track id=\"1\" fnam=\"/a.mp3\" />\n"
                                          "<track id=\"2\" titl=\"no file\" />\n"
                                          "<track id=\"3\" fnam=\"\" />\n"
                                          "<track id=\"4\" fnam=\"/b.mp3\" />\n")));
  EXPECT_EQ(db.getTrackCount(), 2);
  TQVDatabaseTrack r;
  EXPECT_TRUE(db.getTrackIdData(1, &r));
  EXPECT_TRUE(db.getTrackIdData(4, &r));
  EXPECT_FALSE(db.getTrackIdData(2, &r));
  EXPECT_FALSE(db.getTrackIdOnlyIfFound(-1, QVString(), &r));
  std::string const log = logged();
  EXPECT_NE(log.find("warning: 2 track elements without a file name skipped"), std::string::npos) << log;
  EXPECT_NE(log.find("finish reading db (2 tracks, 0 lists)"), std::string::npos) << log;
}

// The file's own entities are never expanded (a small file referring to a large entity, or to
// entities nested ten deep, thousands of times would take minutes and gigabytes): they are left
// out of the values, and since the database never writes one, such a file is damaged: it is
// kept aside at once and the user is told which texts lost what. A track with more attributes
// than any track has is refused before the parser sees it.
TEST_F(QVDatabaseFileTest, HostileFilesReadQuicklyOrNotAtAll) {
  std::string entities = "<!DOCTYPE database [<!ENTITY e \"" + std::string(1000, 'x') + "\">";
  for (int level = 1; level <= 9; ++level) {
    std::string const inner = "&lol" + std::to_string(level - 1) + ";";
    entities += "<!ENTITY lol" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) entities += level == 1 ? std::string("&e;") : inner;
    entities += "\">";
  }
  entities += "]>\n";
  std::string tracks;
  for (int i = 1; i <= 300; ++i)
    tracks += "<track id=\"" + std::to_string(i) + "\" fnam=\"/t" + std::to_string(i) + "&e;.mp3\" titl=\"" +
              std::string(20, 'T') + (i % 2 == 0 ? "&lol9;" : "&e;&e;&e;") + "\" />\n";
  std::string text = fileWithTracks(tracks);
  text.insert(kHeader.size(), entities);
  TempDir folder;
  std::string const path = folder.file("database.xml");
  writeFileText(path, text);
  takeUserNotices();
  QVDatabase db;
  EXPECT_FALSE(db.load(QVString::fromUtf8(path), nullptr, nullptr)) << "damaged";
  EXPECT_EQ(db.getTrackCount(), 300);
  for (int id : {7, 8}) {
    TQVDatabaseTrack r;
    ASSERT_TRUE(db.getTrackIdData(id, &r));
    EXPECT_EQ(r.tag(TagFieldTypes::fnam).toStdString(), "/t" + std::to_string(id) + ".mp3");
    EXPECT_EQ(r.tag(TagFieldTypes::titl).toStdString(), std::string(20, 'T'));
  }
  std::vector<std::string> backups;
  for (auto const& e : fs::directory_iterator(folder.path())) {
    if (e.path().filename().string().rfind("database.xml.unreadable-", 0) == 0) backups.push_back(e.path().string());
  }
  ASSERT_EQ(backups.size(), 1u) << "kept aside at once";
  EXPECT_EQ(readFileText(backups[0]), text);
  std::vector<std::string> const notices = takeUserNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("600 texts refer to entities of the file's document type"), std::string::npos)
      << notices[0];
  EXPECT_NE(notices[0].find(backups[0]), std::string::npos) << notices[0];

  std::string wide = "<track id=\"1\" fnam=\"/w.mp3\"";
  for (int i = 0; i < 1100; ++i) wide += " x" + std::to_string(i) + "=\"1\"";
  QVDatabase refused;
  EXPECT_FALSE(loadText(refused, fileWithTracks(wide + " />\n")));
  EXPECT_EQ(refused.getTrackCount(), 0);
  EXPECT_NE(logged().find("has an element with more than 1024 attributes: not read"), std::string::npos);
}

TEST_F(QVDatabaseFileTest, IdsOfTheFileAreKeptAndOnlyMissingOrRepeatedOnesRenumbered) {
  QVDatabase db;
  ListsByName lists;
  std::string text = fileWithTracks(
      "<track id=\"5\" fnam=\"/five.mp3\" />\n"
      "<track fnam=\"/no-id.mp3\" />\n"
      "<track id=\"2\" fnam=\"/two.mp3\" />\n"
      "<track id=\"2\" fnam=\"/two-again.mp3\" />\n"
      "<track id=\"-3\" fnam=\"/negative.mp3\" />\n"
      "<track id=\"9\" fnam=\"/nine.mp3\" />\n",
      "<lists>\n  <list name=\"p\" type=\"0\" subtype=\"0\" cursor=\"0\">\n"
      "    <item id=\"9\"/>\n    <item id=\"2\"/>\n    <item id=\"5\"/>\n  </list>\n</lists>\n");
  ASSERT_TRUE(loadText(db, text, &lists));
  auto pathOf = [&db](int id) {
    TQVDatabaseTrack r;
    return db.getTrackIdData(id, &r) ? r.tag(TagFieldTypes::fnam).toStdString() : std::string("none");
  };
  EXPECT_EQ(pathOf(5), "/five.mp3");
  EXPECT_EQ(pathOf(2), "/two.mp3");
  EXPECT_EQ(pathOf(9), "/nine.mp3");
  // Fresh ids come after every id of the file, even one read after the track needing it.
  std::vector<std::string> renumbered{pathOf(10), pathOf(11), pathOf(12)};
  std::sort(renumbered.begin(), renumbered.end());
  EXPECT_EQ(renumbered, (std::vector<std::string>{"/negative.mp3", "/no-id.mp3", "/two-again.mp3"}));
  EXPECT_EQ(db.getTrackCount(), 6);
  QVList* list = lists.find("p");
  ASSERT_NE(list, nullptr);
  std::vector<std::string> paths;
  for (int id : ids(*list)) paths.push_back(pathOf(id));
  EXPECT_EQ(paths, (std::vector<std::string>{"/nine.mp3", "/two.mp3", "/five.mp3"}));
  TQVDatabaseTrack next = makeTrack("/later.mp3");
  EXPECT_EQ(db.addOrUpdate(&next), 13);
}

TEST_F(QVDatabaseFileTest, TrackStoredBeforeTheLoadKeepsItsId) {
  QVDatabase db;
  TQVDatabaseTrack early = makeTrack("/early.mp3");
  ASSERT_EQ(db.addOrUpdate(&early), 0);
  ASSERT_TRUE(loadText(db, fileWithTracks("<track id=\"0\" fnam=\"/file.mp3\" />\n")));
  TQVDatabaseTrack r;
  ASSERT_TRUE(db.getTrackIdData(0, &r));
  EXPECT_EQ(r.tag(TagFieldTypes::fnam).toStdString(), "/early.mp3");
  ASSERT_TRUE(db.getTrackIdData(1, &r));
  EXPECT_EQ(r.tag(TagFieldTypes::fnam).toStdString(), "/file.mp3");
}

TEST_F(QVDatabaseFileTest, ListElements) {
  QVDatabase db;
  ListsByName lists;
  // A list the browser already holds rows in gets the file's rows after them.
  ListsByName::create("held", 0, 0, &lists)->addLine(row(7), -1, false, true);
  ListsByName::create("held", 0, 0, &lists)->addLine(row(8), -1, false, true);
  std::string text = fileWithTracks(
      "<track id=\"0\" fnam=\"/a.mp3\" />\n",
      "<lists>\n"
      "  <list name=\"skip\" type=\"0\" subtype=\"0\" cursor=\"0\">\n    <item id=\"0\"/>\n  </list>\n"
      "  <list name=\"empty\" type=\"1\" subtype=\"0\" cursor=\"2\"/>\n"
      "  <list name=\"held\" type=\"0\" subtype=\"0\" cursor=\"2\"/>\n"
      "  <list name=\"rows\" type=\"0\" subtype=\"0\" cursor=\"9\">\n    <item id=\"0\" ins=\"1\"/>\n"
      "    <item id=\"0\" added=\"5000000000\"/>\n  </list>\n"
      "</lists>\n"
      "<tracks>\n<track id=\"1\" fnam=\"/second-section.mp3\" />\n</tracks>\n");
  ASSERT_TRUE(loadText(db, text, &lists));
  EXPECT_EQ(lists.find("skip"), nullptr);
  ASSERT_NE(lists.find("empty"), nullptr);
  EXPECT_EQ(lists.find("empty")->getCount(), 0);
  EXPECT_EQ(lists.find("empty")->getMainCursor(), -1);
  EXPECT_EQ(lists.find("held")->getMainCursor(), 1);  // clamped to the rows it holds
  QVList* rows = lists.find("rows");
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(ids(*rows), std::vector<int>({0, 0}));
  EXPECT_EQ(rows->getTotalInserted(), 1);
  TQVListTrack r;
  ASSERT_TRUE(rows->getRowData(1, &r));
  EXPECT_EQ(r.added, 5000000000);
  EXPECT_EQ(rows->getMainCursor(), 1);
  EXPECT_EQ(db.getTrackCount(), 1);  // a second tracks section is not read

  // Without a callback every list is passed over and the tracks still load.
  QVDatabase other;
  ASSERT_TRUE(loadText(other, text, nullptr));
  EXPECT_EQ(other.getTrackCount(), 1);
}

TEST_F(QVDatabaseFileTest, LongTextsAreCutOnCharacterBoundaries) {
  QVDatabase db;
  TQVDatabaseTrack t = makeTrack("/long.mp3");
  t.tag(TagFieldTypes::titl) = QVString::fromUtf8(std::string(5000, 'a'));
  // A pair straddling the cut goes whole.
  std::string straddling = std::string(4093, 'b') + "\xF0\x9F\x98\x80" + std::string(10, 'b');
  t.tag(TagFieldTypes::comm) = QVString::fromUtf8(straddling);
  int id = db.addOrUpdate(&t);
  std::string path = dir.file("database.xml");
  ASSERT_TRUE(db.save(QVString::fromUtf8(path), false));
  TQVDatabaseTrack stored;
  ASSERT_TRUE(db.getTrackIdData(id, &stored));
  EXPECT_EQ(stored.tag(TagFieldTypes::titl).len(), 4094);
  EXPECT_EQ(stored.tag(TagFieldTypes::comm).toStdString(), std::string(4093, 'b'));
  std::string written = readFileText(path);
  EXPECT_NE(written.find("titl=\"" + std::string(4094, 'a') + "\""), std::string::npos);

  QVDatabase again;
  ASSERT_TRUE(again.load(QVString::fromUtf8(path), nullptr, nullptr));
  TQVDatabaseTrack read;
  ASSERT_TRUE(again.getTrackIdData(id, &read));
  EXPECT_EQ(read.tag(TagFieldTypes::titl).len(), 4094);
  EXPECT_EQ(read.tag(TagFieldTypes::comm).len(), 4093);
}

TEST_F(QVDatabaseFileTest, DamagedFileKeepsWhatWasReadAndIsBackedUpBeforeTheFirstSave) {
  // Large enough that the parser meets the damage well after the first tracks were handed out.
  std::string lines;
  for (int i = 0; i < 3000; ++i) {
    lines += "<track id=\"" + std::to_string(i) + "\" fnam=\"/m/" + std::to_string(i) + ".mp3\" bpm=\"120.0000\" />\n";
  }
  std::string whole = fileWithTracks(lines);
  std::string damaged = whole.substr(0, whole.find("<track id=\"2990\"") + 20);  // cut inside a track
  std::string path = dir.file("database.xml");
  writeFileText(path, damaged);
  QVDatabase db;
  ListsByName lists;
  EXPECT_FALSE(db.load(QVString::fromUtf8(path), &ListsByName::create, &lists));
  EXPECT_NE(logged().find("error: failed to parse XML"), std::string::npos);
  EXPECT_EQ(logged().find("finish reading db"), std::string::npos);
  int kept = db.getTrackCount();
  EXPECT_GT(kept, 2000);
  EXPECT_LE(kept, 2990);
  TQVDatabaseTrack r;
  ASSERT_TRUE(db.getTrackIdData(1234, &r));
  EXPECT_EQ(r.tag(TagFieldTypes::fnam).toStdString(), "/m/1234.mp3");

  ASSERT_TRUE(db.save(QVString::fromUtf8(path), true));
  std::vector<std::string> backups;
  for (auto const& e : fs::directory_iterator(dir.path())) {
    std::string name = e.path().filename().string();
    if (name.rfind("database.xml.unreadable-", 0) == 0) backups.push_back(e.path().string());
  }
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(readFileText(backups[0]), damaged);
  // Later saves write over the new file without further copies.
  ASSERT_TRUE(db.save(QVString::fromUtf8(path), true));
  int copies = 0;
  for (auto const& e : fs::directory_iterator(dir.path())) {
    copies += e.path().filename().string().rfind("database.xml.unreadable-", 0) == 0;
  }
  EXPECT_EQ(copies, 1);
}

// A damaged element costs that element, never what follows it: a stray byte that is not UTF-8
// or a reference to an entity nobody declared in the second of 3 000 tracks leaves 2 999
// tracks and every list. The damaged file is kept as it was, at once, and the user is told
// how much was lost and where the copy is.
TEST_F(QVDatabaseFileTest, ADamagedTrackCostsOnlyItselfAndTheUserIsTold) {
  struct Case {
    char const* name;
    char const* damage;  // put into the second track's title
  } const cases[] = {
      {"a byte that is not UTF-8", "Caf\xE9"},
      {"an undeclared entity", "Rock &nroll;"},
      {"a control character", "Bell\x07"},
      {"a '<' in a value", "a<b"},
      {"a character reference to nothing XML allows", "nul&#0;"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tracks;
    for (int i = 0; i < 3000; ++i) {
      std::string title = i == 1 ? c.damage : "Title " + std::to_string(i);
      tracks += "<track id=\"" + std::to_string(i) + "\" titl=\"" + title + "\" fnam=\"/m/" + std::to_string(i) +
                ".mp3\" bpm=\"120.0000\" />\n";
    }
    std::string lists = "<lists>\n  <list name=\"Set\" type=\"0\" subtype=\"0\" cursor=\"1\">\n";
    for (int id : {0, 1, 2999}) lists += "    <item id=\"" + std::to_string(id) + "\"/>\n";
    lists += "  </list>\n  <list name=\"Other\" type=\"0\" subtype=\"0\" cursor=\"-1\">\n    <item id=\"7\"/>\n  </list>\n</lists>\n";
    std::string const damaged = fileWithTracks(tracks, lists);
    TempDir folder;
    std::string const path = folder.file("database.xml");
    writeFileText(path, damaged);
    takeUserNotices();
    QVDatabase db;
    ListsByName kept;
    EXPECT_FALSE(db.load(QVString::fromUtf8(path), &ListsByName::create, &kept));
    EXPECT_EQ(db.getTrackCount(), 2999);
    EXPECT_FALSE(db.getTrackIdData(1, nullptr));
    TQVDatabaseTrack last;
    ASSERT_TRUE(db.getTrackIdData(2999, &last));
    EXPECT_EQ(last.tag(TagFieldTypes::titl).toStdString(), "Title 2999");
    ASSERT_NE(kept.find("Set"), nullptr);
    ASSERT_NE(kept.find("Other"), nullptr);
    EXPECT_EQ(ids(*kept.find("Set")), std::vector<int>({0, 1, 2999}));  // a row of a lost track is the lists' business
    EXPECT_EQ(ids(*kept.find("Other")), std::vector<int>({7}));

    std::vector<std::string> backups;
    for (auto const& e : fs::directory_iterator(folder.path())) {
      if (e.path().filename().string().rfind("database.xml.unreadable-", 0) == 0) backups.push_back(e.path().string());
    }
    ASSERT_EQ(backups.size(), 1u) << "kept at once, before any save";
    EXPECT_EQ(readFileText(backups[0]), damaged);
    std::vector<std::string> notices = takeUserNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("1 track"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find(backups[0]), std::string::npos) << notices[0];

    // What is kept is saved over the damaged file without a second copy, and reads back whole.
    ASSERT_TRUE(db.save(QVString::fromUtf8(path), true));
    int copies = 0;
    for (auto const& e : fs::directory_iterator(folder.path())) {
      copies += e.path().filename().string().rfind("database.xml.unreadable-", 0) == 0;
    }
    EXPECT_EQ(copies, 1);
    QVDatabase again;
    ListsByName reread;
    EXPECT_TRUE(again.load(QVString::fromUtf8(path), &ListsByName::create, &reread));
    EXPECT_EQ(again.getTrackCount(), 2999);
    EXPECT_TRUE(takeUserNotices().empty());
  }
}

// Damage of every other kind the reader meets: it skips what it cannot read and counts it,
// repairs the nesting, and keeps the rest.
TEST_F(QVDatabaseFileTest, BrokenElementsAreSkippedAndCounted) {
  // The file as if its writing stopped before the last end tag.
  auto cutShort = [](std::string const& file) { return file.substr(0, file.rfind("</database>")); };
  struct Case {
    char const* name;
    std::string file;
    std::vector<std::string> tracks;  // the paths kept
    std::vector<std::vector<int>> lists;  // the rows of each list kept, in file order
    char const* lost;
  } const cases[] = {
      {"an attribute given twice",
       fileWithTracks("<track id=\"0\" fnam=\"/a.mp3\" bpm=\"1\" bpm=\"2\" />\n<track id=\"1\" fnam=\"/b.mp3\" />\n"),
       {"/b.mp3"}, {}, "1 track"},
      {"a value without its closing quote, on a line of its own",
       fileWithTracks("<track id=\"0\" fnam=\"/a.mp3 />\n<track id=\"1\" fnam=\"/b.mp3\" />\n"), {"/b.mp3"}, {},
       "1 track"},
      {"a broken list takes its items with it",
       fileWithTracks("<track id=\"0\" fnam=\"/a.mp3\" />\n",
                      "<lists>\n  <list name=\"x\xFF\" type=\"0\" subtype=\"0\" cursor=\"0\">\n    <item id=\"0\"/>\n"
                      "  </list>\n  <list name=\"ok\" type=\"0\" subtype=\"0\" cursor=\"0\">\n    <item id=\"0\"/>\n"
                      "  </list>\n</lists>\n"),
       {"/a.mp3"}, {{0}}, "1 list"},
      {"a broken item",
       fileWithTracks("<track id=\"0\" fnam=\"/a.mp3\" />\n",
                      "<lists>\n  <list name=\"ok\" type=\"0\" subtype=\"0\" cursor=\"0\">\n    <item id=\"0\"/>\n"
                      "    <item id=\"0&q;\"/>\n    <item id=\"0\" added=\"5\"/>\n  </list>\n</lists>\n"),
       {"/a.mp3"}, {{0, 0}}, "1 list entry"},
      {"a file cut short inside a list keeps the list's rows so far",
       cutShort(fileWithTracks("<track id=\"0\" fnam=\"/a.mp3\" />\n",
                               "<lists>\n  <list name=\"ok\" type=\"0\" subtype=\"0\" cursor=\"0\">\n"
                               "    <item id=\"0\"/>\n    <item id=\"0\"/>\n    <item i")),
       {"/a.mp3"}, {{0, 0}}, "1 list entry"},
      {"an end tag that closes nothing and one that closes two",
       kHeader + "<database version=\"1\">\n<tracks>\n</track>\n<track id=\"0\" fnam=\"/a.mp3\">\n<x>\n</track>\n"
                 "<track id=\"1\" fnam=\"/b.mp3\" />\n</tracks>\n</database>\n",
       {"/a.mp3", "/b.mp3"}, {}, nullptr},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    std::string const path = folder.file("database.xml");
    writeFileText(path, c.file);
    takeUserNotices();
    QVDatabase db;
    ListsByName lists;
    EXPECT_FALSE(db.load(QVString::fromUtf8(path), &ListsByName::create, &lists));
    std::vector<std::string> paths;
    for (int id = 0; id < 3; ++id) {
      TQVDatabaseTrack t;
      if (db.getTrackIdData(id, &t)) paths.push_back(t.tag(TagFieldTypes::fnam).toStdString());
    }
    EXPECT_EQ(paths, c.tracks);
    ASSERT_EQ(lists.lists.size(), c.lists.size());
    for (size_t i = 0; i < c.lists.size(); ++i) EXPECT_EQ(ids(*lists.lists[i]), c.lists[i]) << i;
    std::vector<std::string> notices = takeUserNotices();
    ASSERT_EQ(notices.size(), 1u);
    if (c.lost) {
      EXPECT_NE(notices[0].find(c.lost), std::string::npos) << notices[0];
    } else {
      EXPECT_NE(notices[0].find("Every track and list in it could still be read"), std::string::npos) << notices[0];
    }
  }
}

TEST_F(QVDatabaseFileTest, MissingAndUnreadableFiles) {
  QVDatabase db;
  EXPECT_FALSE(db.load(QVString::fromUtf8(dir.file("missing.xml")), nullptr, nullptr));
  EXPECT_NE(logged().find("start reading db (db is at '" + dir.file("missing.xml") + "')"), std::string::npos);
  // An empty file is unreadable too: it is kept before being replaced.
  std::string path = dir.file("database.xml");
  writeFileText(path, "");
  EXPECT_FALSE(db.load(QVString::fromUtf8(path), nullptr, nullptr));
  ASSERT_TRUE(db.save(QVString::fromUtf8(path), false));
  int files = 0;
  for ([[maybe_unused]] auto const& e : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 3);  // log, database and its backup
}

TEST_F(QVDatabaseFileTest, FullDiskLeavesThePreviousFile) {
  QVDatabase db;
  buildSmallLibrary(db);
  std::string path = dir.file("database.xml");
  ASSERT_TRUE(db.save(QVString::fromUtf8(path), true));
  std::string before = readFileText(path);
  for (int i = 0; i < 50; ++i) {
    TQVDatabaseTrack t = makeTrack("/more/" + std::to_string(i) + ".mp3", "Artist", "Title");
    db.addOrUpdate(&t);
  }
  bool saved;
  {
    FileSizeLimit limit(before.size() + 100);
    saved = db.save(QVString::fromUtf8(path), true);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(readFileText(path), before);
  EXPECT_NE(logged().find("error saving db to '" + path + "'"), std::string::npos);
  int files = 0;
  for ([[maybe_unused]] auto const& e : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2);  // the log and the database: no temporary left
}

TEST_F(QVDatabaseFileTest, NoSaveOverAnUnreadableFileWithoutItsBackup) {
  std::string path = dir.file("database.xml");
  std::string damaged = fileWithTracks("<track id=\"0\" fnam=\"/a.mp3\" />\n").substr(0, 200) + std::string(5000, ' ');
  writeFileText(path, damaged);
  QVDatabase db;
  bool saved;
  {
    // Room for the log, not for the backup copy, when the damage is found nor later.
    FileSizeLimit limit(3000);
    EXPECT_FALSE(db.load(QVString::fromUtf8(path), nullptr, nullptr));
    saved = db.save(QVString::fromUtf8(path), false);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(readFileText(path), damaged);
  EXPECT_NE(logged().find("error saving db to '" + path + "'"), std::string::npos);
  ASSERT_TRUE(db.save(QVString::fromUtf8(path), false));  // with room, the copy and then the save
  int files = 0;
  for ([[maybe_unused]] auto const& e : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 3);
}

// A well-formed file whose root is not the database's (another program's file, a settings
// file saved under this name) holds no library to read: it is kept before the first save over
// it and the user is told once, whatever the number of saves.
TEST_F(QVDatabaseFileTest, AFileWithAnotherRootIsKeptBeforeTheSave) {
  std::string const path = dir.file("database.xml");
  std::string const foreign =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<library><track id=\"0\" fnam=\"/a.mp3\" /></library>\n";
  writeFileText(path, foreign);
  takeUserNotices();
  QVDatabase db;
  EXPECT_FALSE(db.load(QVString::fromUtf8(path), nullptr, nullptr));
  EXPECT_EQ(db.getTrackCount(), 0);
  ASSERT_TRUE(db.save(QVString::fromUtf8(path), false));
  ASSERT_TRUE(db.save(QVString::fromUtf8(path), false));
  std::vector<std::string> backups;
  for (auto const& e : fs::directory_iterator(dir.path())) {
    if (e.path().filename().string().rfind("database.xml.unreadable-", 0) == 0) backups.push_back(e.path().string());
  }
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(readFileText(backups[0]), foreign);
  std::vector<std::string> notices = takeUserNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find(path), std::string::npos);
}

// A list is in the registry from its creation, so a track that changes on another thread while
// a library loads (an analysis result, a play) already looks through the rows the load is
// putting in. The rows must go in under the list's lock (ThreadSanitizer checks this).
TEST_F(QVDatabaseFileTest, ATrackChangedOnAnotherThreadWhileALibraryLoadsSeesWholeLists) {
  constexpr int kTracks = 300;
  std::string const path = dir.file("library.xml");
  QVDatabase running;
  running.stopAsyncOps();
  {
    ListsByName lists;
    for (int i = 0; i < kTracks; ++i) {
      TQVDatabaseTrack t = makeTrack("/m/" + std::to_string(i) + ".mp3");
      running.addOrUpdate(&t);
    }
    QVList* set = ListsByName::create(QVString("Set"), 3, 0, &lists);
    for (int id = 0; id < kTracks; ++id) set->addLine(row(id), -1, false, true);
    ASSERT_TRUE(running.save(QVString::fromUtf8(path), true));
  }
  std::atomic<bool> stop{false};
  std::thread changes([&] {
    for (int i = 0; !stop.load(); ++i)
      running.updateTrack(QVString::fromUtf8("/m/" + std::to_string(i % kTracks) + ".mp3"), 0, 0, false, nullptr, true,
                          -1.0f * float(i % 7));
  });
  for (int load = 0; load < 5; ++load) {
    QVDatabase db;
    db.stopAsyncOps();
    ListsByName lists;
    ASSERT_TRUE(db.load(QVString::fromUtf8(path), &ListsByName::create, &lists));
    ASSERT_NE(lists.find("Set"), nullptr);
    EXPECT_EQ(lists.find("Set")->getCount(), kTracks) << load;
  }
  stop = true;
  changes.join();
}

}  // namespace
