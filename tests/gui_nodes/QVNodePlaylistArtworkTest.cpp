#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "gui_nodes/QVArtworkCache.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "tests/gui_nodes/ArtworkFixtures.h"
#include "tests/gui_nodes/PlaylistFixture.h"

namespace {

class QVNodePlaylistArtworkTest : public PlaylistFixture {
 protected:
  // A list of `count` tracks, each a different file carrying the same cover.
  QVList* coverList(int count) {
    std::string const track =
        artwork::taggedTrack(dir, "cover.mp3", artwork::pngBytes(dir, "c.png", artwork::solid(4, 4, 0, 200, 0), 4, 4));
    QVList* list = QVList::create("covers", false, 0, 0);
    lists_.push_back(list);
    for (int i = 0; i < count; ++i) {
      std::string const link = dir.file("t" + std::to_string(serial_++) + ".mp3");
      std::filesystem::create_symlink(track, link);
      TQVDatabaseTrack t;
      t.tag(TagFieldTypes::fnam) = QVString::fromUtf8(link);
      TQVListTrack row;
      row.id = QVDatabase::getInstance()->addOrUpdate(&t);
      list->addLine(row, -1, false, true);
    }
    return list;
  }
  QVNodePlaylist* coverView(QVList* list) {
    QVNodePlaylist* v = makeView(0, 400, 5 * 42);
    v->setArtworkCache(&cache);
    v->changeList(list);
    return v;
  }
  static int rowsInState(QVNodePlaylist* v, int state) {
    int n = 0;
    for (QVTableViewRow* r : v->tableView()->usedRows()) n += r->artworkState == state;
    return n;
  }

  TempDir dir;
  int serial_ = 0;
  QVArtworkCache cache{false};
};

TEST_F(QVNodePlaylistArtworkTest, RowsAskOnceAndShowThePictureWhenItArrives) {
  QVList* list = coverList(5);
  QVNodePlaylist* v = coverView(list);
  v->render(0.016);
  int const shown = (int)v->tableView()->usedRows().size();
  ASSERT_GT(shown, 0);
  EXPECT_EQ(rowsInState(v, QVTableViewRow::kArtworkRequested), shown);
  v->render(0.016);  // nothing has arrived: no second request
  cache.processLockFreeRequests();
  EXPECT_EQ((int)cache.pendingCount(), shown);
  cache.serveOnce();
  v->render(0.016);
  EXPECT_EQ(rowsInState(v, QVTableViewRow::kArtworkFilled), shown);
  for (QVTableViewRow* r : v->tableView()->usedRows()) ASSERT_NE(r->artworkTexture, nullptr);

  // A second view of the same tracks finds every picture in the cache at once.
  QVNodePlaylist* second = coverView(list);
  second->render(0.016);
  EXPECT_EQ(rowsInState(second, QVTableViewRow::kArtworkFilled), shown);
  EXPECT_EQ(cache.decodeCount(), shown);
  delete second;
  delete v;
}

TEST_F(QVNodePlaylistArtworkTest, RowsThatGoAwayCancelWhatTheyAsked) {
  QVNodePlaylist* v = coverView(coverList(5));
  v->render(0.016);
  v->changeList(makeList(0));  // every cached row is freed
  v->render(0.016);
  cache.serveOnce();
  EXPECT_EQ(cache.decodeCount(), 0);
  delete v;
}

// The view goes (a skin change deletes custom lists) while its requests wait: its rows
// cancel them, and nothing is written to its queue.
TEST_F(QVNodePlaylistArtworkTest, AViewDeletedWithRequestsPendingIsNeverWrittenTo) {
  QVNodePlaylist* v = coverView(coverList(5));
  v->render(0.016);
  cache.processLockFreeRequests();
  ASSERT_GT(cache.pendingCount(), 0u);
  delete v;
  cache.serveOnce();
  EXPECT_EQ(cache.decodeCount(), 0);
}

// The same with the cache's worker serving meanwhile, views coming and going; the address
// sanitizer and the thread sanitizer watch the hand-over.
TEST_F(QVNodePlaylistArtworkTest, ViewsDeletedWhileTheWorkerServesThem) {
  QVArtworkCache live;
  QVList* list = coverList(8);
  for (int round = 0; round < 20; ++round) {
    QVNodePlaylist* v = makeView(0, 400, 5 * 42);
    v->setArtworkCache(&live);
    v->changeList(list);
    v->render(0.016);
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 * 20));
    v->render(0.016);
    delete v;
  }
  live.stopProcessingThread();
  EXPECT_EQ(live.cachedCount(), 0u);
}

}  // namespace
