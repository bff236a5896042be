// Saving as changes come: a cue set or a play reaches the file within seconds, so that a crash
// loses at most those seconds; the lists' filters are left alone; and a process killed at any
// moment, in the middle of a save too, leaves a whole file behind.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/UserNotices.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "tests/database/LibraryTestSupport.h"
#include "tests/support/ChildTest.h"
#include "tests/support/TempDir.h"

using namespace librarytest;

namespace {

constexpr int kTracks = 3000;
constexpr int kHistoryType = 202;
constexpr int kCuedTrack = 5;
constexpr int kCue = 123456;

std::string trackPath(int i) { return "/music/" + std::to_string(i) + ".mp3"; }

// A library as the application keeps it: tracks, a History list the plays go to, the file
// saved once, and the saver running.
struct Library {
  QVDatabase db;
  ListPtr history{QVList::create("History", true, kHistoryType, 0)};

  explicit Library(std::string const& path, int quietMs, int longestMs) {
    db.stopAsyncOps();
    for (int i = 0; i < kTracks; ++i) {
      TQVDatabaseTrack t = makeTrack(trackPath(i), "Artist " + std::to_string(i % 50), "Title " + std::to_string(i));
      db.addOrUpdate(&t);
    }
    db.setHistoryList(history.get());
    EXPECT_TRUE(db.save(QVString::fromUtf8(path), true));
    db.startAutoSave(QVString::fromUtf8(path), quietMs, longestMs);
  }
  ~Library() {
    db.stopAutoSave();
    db.setHistoryList(nullptr);
  }

  // What a DJ does to a loaded track: sets a hot cue, and plays it.
  void cueAndPlay() {
    TQVDatabaseTrack deck;
    ASSERT_TRUE(db.getTrackIdData(kCuedTrack, &deck));
    deck.cues[3] = kCue;
    db.updateTrackMerge(&deck);
    db.updateTrack(QVString::fromUtf8(trackPath(kCuedTrack)), 0, 0, true, nullptr, false, 0);
  }
};

// What the file on disk holds of the cue and the play; false when it does not load whole.
struct OnDisk {
  bool loaded = false;
  int cue = 0;
  int plays = 0;
  std::vector<int> history;
};

QVList* historyOnly(QVString const& name, int type, int subtype, void* self) {
  auto* lists = static_cast<std::vector<ListPtr>*>(self);
  if (type != kHistoryType) return nullptr;
  lists->push_back(ListPtr(QVList::create(name, false, type, subtype)));
  return lists->back().get();
}

OnDisk readBack(std::string const& path) {
  OnDisk disk;
  QVDatabase db;
  db.stopAsyncOps();
  std::vector<ListPtr> lists;
  disk.loaded = db.load(QVString::fromUtf8(path), &historyOnly, &lists);
  TQVDatabaseTrack t;
  if (db.getTrackIdData(kCuedTrack, &t)) {
    disk.cue = t.cues[3];
    disk.plays = t.playCount;
  }
  if (!lists.empty()) disk.history = ids(*lists[0]);
  return disk;
}

bool waitForSave(std::function<bool()> const& done, std::chrono::milliseconds limit) {
  auto const end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

TEST(QVDatabaseAutoSaveTest, ACueAndAPlayReachTheFileWithoutAClose) {
  TempDir dir;
  std::string const path = dir.file("database.xml");
  Library library(path, 200, 800);
  library.cueAndPlay();
  // Well within "a few seconds": the saver waits for 200 ms of quiet, 800 ms at the most.
  ASSERT_TRUE(waitForSave([&] { return readBack(path).cue == kCue; }, std::chrono::seconds(10)));
  OnDisk disk = readBack(path);
  EXPECT_TRUE(disk.loaded);
  EXPECT_EQ(disk.plays, 1);
  EXPECT_EQ(disk.history, std::vector<int>({kCuedTrack}));
}

// A change now and then keeps being put off while more follow, but not for longer than the
// longest wait.
TEST(QVDatabaseAutoSaveTest, ASteadyStreamOfChangesIsSavedAtTheLongestWait) {
  TempDir dir;
  std::string const path = dir.file("database.xml");
  Library library(path, 1000, 1500);
  library.cueAndPlay();
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    for (int i = 0; !stop.load(); ++i) {  // a change every 50 ms: never a second of quiet
      library.db.updateTrack(QVString::fromUtf8(trackPath(100 + i % 100)), 0, 0, false, nullptr, true, -1.0f * (i % 7));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  bool const saved = waitForSave([&] { return readBack(path).cue == kCue; }, std::chrono::seconds(10));
  stop = true;
  busy.join();
  EXPECT_TRUE(saved);
}

// A save made while the user works leaves the lists as they are: a filtered list stays
// filtered and keeps its marks, and the file still holds every row, as a save at close would.
TEST(QVDatabaseAutoSaveTest, FiltersAndMarksAreLeftAloneAndTheFileIsWhatACloseWrites) {
  TempDir dir;
  std::string const path = dir.file("database.xml");
  Library library(path, 100, 400);
  // Lists read their records from the process-wide database when they filter.
  std::vector<int> const rows = {900001, 900002, 900003};
  for (int id : rows) {
    TQVDatabaseTrack t = makeTrack("/filtered/" + std::to_string(id) + ".mp3", "Artist " + std::to_string(id));
    t.id = id;
    QVDatabase::getInstance()->addOrUpdate(&t);
  }
  ListPtr set(QVList::create("Set", true, 0, 0));
  for (int id : rows) set->addLine(row(id), -1, false, true);
  set->setMainCursor(2, false, true);
  set->filter(nullptr, -1, 0, 0, 0, 0, "Artist 900002", "", false, -1, -1, true);
  ASSERT_EQ(ids(*set), std::vector<int>({900002}));
  set->insert(0, 1);
  ASSERT_TRUE(waitForSave([&] { return readFileText(path).find("name=\"Set\"") != std::string::npos; },
                      std::chrono::seconds(10)));
  library.db.stopAutoSave();
  std::string const saved = readFileText(path);
  EXPECT_EQ(ids(*set), std::vector<int>({900002}));
  EXPECT_EQ(set->getTotalInserted(), 1);
  EXPECT_EQ(set->getCount(), 1);

  std::string const closing = dir.file("at-close.xml");
  ASSERT_TRUE(library.db.save(QVString::fromUtf8(closing), true));  // ends the filter, as the close does
  EXPECT_EQ(set->getCount(), 3);
  EXPECT_EQ(saved, readFileText(closing));
}

// Work that changes nothing in the file schedules no save: an update of a track the library
// does not hold, a look for dead files that finds none, and a filter of a persistent list
// (started and ended). The change made after them is saved, so the saver was watching.
TEST(QVDatabaseAutoSaveTest, WorkThatChangesNothingSchedulesNoSave) {
  TempDir dir;
  std::string const path = dir.file("database.xml");
  QVDatabase db;
  db.stopAsyncOps();
  // Not local files: never dead.
  for (int i = 0; i < 20; ++i) {
    TQVDatabaseTrack t = makeTrack("stream://" + std::to_string(i) + "$", "Artist " + std::to_string(i));
    db.addOrUpdate(&t);
  }
  ListPtr set(QVList::create("Set", true, 0, 0));
  for (int id = 0; id < 3; ++id) set->addLine(row(id), -1, false, true);
  ASSERT_TRUE(db.save(QVString::fromUtf8(path), true));
  db.startAutoSave(QVString::fromUtf8(path), 50, 200);
  ASSERT_TRUE(std::filesystem::remove(path));

  db.updateTrack(QVString::fromUtf8("/not/in/the/library.mp3"), 120.0f, 1000, true, nullptr, false, 0);
  EXPECT_EQ(db.removeDeadFiles(), 0);
  set->filter(nullptr, -1, 0, 0, 0, 0, "Artist 1", "", false, -1, -1, false);
  set->endFiltering(true);
  EXPECT_EQ(set->getCount(), 3);
  // Many times the longest wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(std::filesystem::exists(path)) << "a save was made with nothing to save";

  db.updateTrack(QVString::fromUtf8("stream://7$"), 0, 0, true, nullptr, false, 0);
  EXPECT_TRUE(waitForSave([&] { return std::filesystem::exists(path); }, std::chrono::seconds(10)));
  db.stopAutoSave();
}

// A save that fails while the application runs (here its folder is gone: a full disk or a
// read-only folder fails the same way) is told to the user at once, once however often it is
// tried again; the change stays in memory and reaches the file with the first save that can
// be written, which the user hears of too.
TEST(QVDatabaseAutoSaveTest, AFailedSaveIsToldAtOnceAndTheChangeIsSavedOnceItCanBe) {
  TempDir dir;
  std::string const folder = dir.file("Database");
  std::filesystem::create_directories(folder);
  std::string const path = folder + "/database.xml";
  takeUserNotices();
  Library library(path, 50, 200);
  std::filesystem::remove_all(folder);
  library.cueAndPlay();
  std::vector<std::string> notices;
  ASSERT_TRUE(waitForSave(
      [&] {
        for (std::string& n : takeUserNotices()) notices.push_back(std::move(n));
        return !notices.empty();
      },
      std::chrono::seconds(10)));
  EXPECT_NE(notices.front().find("The library could not be saved to '" + path + "'"), std::string::npos)
      << notices.front();
  library.db.updateTrack(QVString::fromUtf8(trackPath(7)), 0, 0, true, nullptr, false, 0);  // and another change
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_TRUE(takeUserNotices().empty()) << "told once";
  EXPECT_EQ(notices.size(), 1u);

  std::filesystem::create_directories(folder);
  ASSERT_TRUE(waitForSave([&] { return readBack(path).cue == kCue; }, std::chrono::seconds(30)));
  EXPECT_EQ(readBack(path).plays, 1);
  std::vector<std::string> const after = takeUserNotices();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(after.front().find("The library is saved again"), std::string::npos) << after.front();
}

// The child of the test below: a library whose saver runs, a cue set and a play made, a marker
// written, and then changes made without end (so that saves keep running) until it is killed.
TEST(QVDatabaseAutoSaveChild, ChangesUntilKilled) {
  char const* folder = std::getenv("VELMORANT_AUTOSAVE_CHILD");
  if (folder == nullptr) GTEST_SKIP() << "started by QVDatabaseAutoSaveTest.AKillLosesAtMostTheLastSeconds";
  std::string const path = std::string(folder) + "/database.xml";
  Library library(path, 150, 600);
  library.cueAndPlay();
  writeFileText(std::string(folder) + "/changed", "yes");
  for (int i = 0;; ++i) {
    library.db.updateTrack(QVString::fromUtf8(trackPath(1000 + i % 1000)), 90.0f + static_cast<float>(i % 50), 0, false,
                           nullptr, false, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(i % 3 == 0 ? 1 : 30));
  }
}

// The seed of the kill moments: VELMORANT_AUTOSAVE_SEED replays a run, else a new one.
unsigned killSeed() {
  char const* given = std::getenv("VELMORANT_AUTOSAVE_SEED");
  if (given != nullptr && *given != '\0') return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  return std::random_device{}();
}

// kill -9 at a moment the test does not choose (saves run all along): the file is whole, and
// holds the cue and the play made seconds before. The moments come from a seed the test prints,
// so that a failing run can be replayed.
TEST(QVDatabaseAutoSaveTest, AKillLosesAtMostTheLastSeconds) {
  unsigned const seed = killSeed();
  std::printf("kill moments from seed %u (replay with VELMORANT_AUTOSAVE_SEED=%u)\n", seed, seed);
  SCOPED_TRACE("VELMORANT_AUTOSAVE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    std::string const path = dir.file("database.xml");
    pid_t const child = spawnChildTest("QVDatabaseAutoSaveChild.ChangesUntilKilled",
                                       {"VELMORANT_AUTOSAVE_CHILD=" + dir.path().string()});
    ASSERT_GT(child, 0);
    bool const changed =
        waitForSave([&] { return !readFileText(dir.file("changed")).empty(); }, std::chrono::seconds(30));
    bool const saved = changed && waitForSave([&] { return readBack(path).cue == kCue; }, std::chrono::seconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 700));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(changed) << "the child did not get going";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(saved) << "the cue did not reach the file while the child ran";
    OnDisk const disk = readBack(path);
    EXPECT_TRUE(disk.loaded) << "the file the killed process left is not whole";
    EXPECT_EQ(disk.cue, kCue);
    EXPECT_EQ(disk.plays, 1);
    EXPECT_EQ(disk.history, std::vector<int>({kCuedTrack}));
  }
}

}  // namespace
