// The library under concurrent use: plays appended to History, records added and removed as
// dead, lists copied into each other, walked and edited, all at once. A deadlock shows as the
// watchdog firing; under ThreadSanitizer, lock-order inversions and data races are reported.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "tests/database/LibraryTestSupport.h"
#include "tests/support/TempDir.h"

using namespace librarytest;

namespace {

using Clock = std::chrono::steady_clock;

TEST(LibraryConcurrencyTest, PlaysEditsAndDeadFileRemovalDoNotDeadlock) {
  QVDatabase* db = QVDatabase::getInstance();
  TempDir dir;
  std::vector<std::string> livePaths;
  std::vector<int> liveIds;
  for (int i = 0; i < 40; ++i) {
    livePaths.push_back(dir.file("live" + std::to_string(i) + ".mp3"));
    writeFileText(livePaths.back(), "x");
    TQVDatabaseTrack t = makeTrack(livePaths.back(), "Artist " + std::to_string(i), "Title");
    liveIds.push_back(db->addOrUpdate(&t));
  }
  ListPtr history = makeList("History", 202);
  ListPtr playlist = makeList("playlist");
  ListPtr results = makeList("results");
  for (int id : liveIds) playlist->addLine(row(id), -1, false, true);
  history->listChangedCallback = [](QVList* list) { list->getMainCursor(); };
  db->setHistoryList(history.get());

  std::atomic<bool> stop{false};
  std::atomic<int> removedTotal{0};
  auto until = Clock::now() + std::chrono::milliseconds(1500);
  std::vector<std::thread> threads;

  // Two analysis threads reporting plays and results.
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(t + 1);
      while (!stop) {
        std::string const& path = livePaths[random() % livePaths.size()];
        db->updateTrack(QVString::fromUtf8(path), 100.0f + static_cast<float>(random() % 60), 200000, true, "8A",
                        true, -1.0f);
      }
    });
  }
  // The worker adding tracks whose files are gone, with rows in both lists.
  threads.emplace_back([&] {
    for (int i = 0; !stop; ++i) {
      TQVDatabaseTrack t = makeTrack(dir.file("dead" + std::to_string(i) + ".mp3"), "Ghost", "Gone");
      int id = db->addOrUpdate(&t);
      history->addLine(row(id), -1, true, true);
      playlist->addLine(row(id, i % 3 == 0), 0, false, true);
    }
  });
  // Dead-file removal.
  threads.emplace_back([&] {
    while (!stop) removedTotal += db->removeDeadFiles();
  });
  // Copies between the two lists in both directions, and into themselves.
  threads.emplace_back([&] {
    for (int i = 0; !stop; ++i) {
      if (playlist->getCount() < 400) history->addAllLinesToList(playlist.get(), i % 2 == 0);
      if (history->getCount() < 400) playlist->addAllLinesToList(history.get(), true);
      if (playlist->getCount() < 200) playlist->addAllLinesToList(playlist.get(), false);
      db->setHighlight(liveIds[i % liveIds.size()], i % 7);
    }
  });

  // The main thread as the views and actions use the lists.
  std::mt19937 random(99);
  TQVListTrack r;
  TQVDatabaseTrack record;
  while (Clock::now() < until) {
    int count = history->getCount();
    for (int i = 0; i < count; i += 7) history->getRowDataFull(i, &r, &record);
    count = history->getCount();
    history->startEnumeration(false);
    for (int i = 0; i < count; ++i) history->getNextEnumerationElementFull(&r, &record);
    history->stopEnumeration();
    db->searchAdvanced(random() % 2 ? "artist 1" : "b12", results.get());
    history->setMainCursor(static_cast<int>(random() % 50), true, true);
    history->dragUp();
    history->moveTo(0, static_cast<int>(random() % 20));
    history->setHighlight(2, -1);
    playlist->insert(static_cast<int>(random() % 50), -1);
    playlist->remove(static_cast<int>(random() % 50), 0, true);
    if (history->getCount() > 300) history->clear();
    if (playlist->getCount() > 300) {
      playlist->insertAll(true);
      playlist->insertLines(0, 150, 1);
      playlist->remove(-1, 0, true);
    }
  }
  stop = true;

  auto joined = std::async(std::launch::async, [&threads] {
    for (auto& t : threads) t.join();
  });
  if (joined.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "library threads did not finish: deadlock\n");
    std::abort();
  }
  db->setHistoryList(nullptr);
  EXPECT_GT(removedTotal.load(), 0);

  // The path index still finds every stored live track by its own path.
  for (size_t i = 0; i < livePaths.size(); ++i) {
    ASSERT_TRUE(db->getTrackIdOnlyIfFound(-1, QVString::fromUtf8(livePaths[i]), &record));
    EXPECT_EQ(record.id, liveIds[i]);
  }
  // And the lists kept their counts.
  for (QVList* list : {history.get(), playlist.get()}) {
    int marked = 0;
    for (int i = 0; list->getRowData(i, &r); ++i) marked += r.ins ? 1 : 0;
    EXPECT_EQ(list->getTotalInserted(), marked) << list->name.toStdString();
  }
}

}  // namespace
