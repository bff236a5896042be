#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "tests/database/LibraryTestSupport.h"

using namespace librarytest;

namespace {

class QVDatabaseSearchTest : public ::testing::Test {
 protected:
  enum Track { daftPunk, punkRockers, newcomer, flaggedNew, offline, keptOffline };

  void SetUp() override {
    add(makeTrack("/m/0.mp3", "Daft Punk", "One More Time"), [](TQVDatabaseTrack& t) {
      t.tag(TagFieldTypes::albm) = "Discovery";
      t.tag(TagFieldTypes::genr) = "House";
      t.tag(TagFieldTypes::bpmt) = "123.0";
      t.tag(TagFieldTypes::pkey) = "8A";
      t.tag(TagFieldTypes::year) = "2000";
    });
    add(makeTrack("/m/1.mp3", "Punk Rockers", "Anthem"), [](TQVDatabaseTrack& t) {
      t.tag(TagFieldTypes::bpmt) = "128.0";
      t.tag(TagFieldTypes::pkey) = "5A";
      t.tag(TagFieldTypes::year) = "1999";
    });
    add(makeTrack("/m/2.mp3", "Newcomer", "Fresh"), [](TQVDatabaseTrack&) {});
    add(makeTrack("/m/3.mp3", "Someone", "Old Tune"), [](TQVDatabaseTrack& t) { t.isnew = true; });
    add(makeTrack("/m/4.mp3", "Daft Punk", "Streamed"), [](TQVDatabaseTrack& t) { t.ostatus = 4; });
    add(makeTrack("/m/5.mp3", "Daft Punk", "Kept"), [](TQVDatabaseTrack& t) { t.ostatus = 2; });
  }

  template <typename F>
  void add(TQVDatabaseTrack t, F change) {
    change(t);
    db.addOrUpdate(&t);
  }

  std::vector<int> found() {
    std::vector<int> out = ids(*results);
    std::sort(out.begin(), out.end());
    return out;
  }

  QVDatabase db;
  ListPtr results = makeList("search");
};

TEST_F(QVDatabaseSearchTest, WordSearchRules) {
  struct Case {
    char const* text;
    bool middleOfWords;
    std::vector<int> expected;
  } const cases[] = {
      {"punk", false, {daftPunk, punkRockers, keptOffline}},
      {"unk", false, {}},
      {"unk", true, {daftPunk, punkRockers, keptOffline}},
      {"  DAFT   punk ", false, {daftPunk, keptOffline}},
      {"daft time", false, {daftPunk}},
      {"b128", false, {punkRockers}},
      {"b12", false, {daftPunk, punkRockers}},
      {"k8a", false, {daftPunk}},
      {"y1999", false, {punkRockers}},
      {"1999", false, {}},  // a year is only found by its y prefix
      {"discovery house", false, {daftPunk}},
      {"new", false, {newcomer, flaggedNew}},
      {"new fresh", false, {newcomer}},  // "new" alone lists the flagged tracks, not as one of more words
      {"", false, {daftPunk, punkRockers, newcomer, flaggedNew, keptOffline}},
      // Only the first eight words count: a ninth that matches nothing is ignored...
      {"daft punk one more time discovery house y2000 nothing", false, {daftPunk}},
      // ...while the same word in eighth place rules the track out.
      {"daft punk one more time discovery house nothing", false, {}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' middle=" + (c.middleOfWords ? "on" : "off"));
    db.setSearchInMiddleOfWords(c.middleOfWords);
    db.searchAdvanced(c.text, results.get());
    EXPECT_EQ(found(), c.expected);
  }
}

// The index keeps what a search lists of each track; a track made available or unavailable,
// or flagged new, after the index was built is listed as it is now.
TEST_F(QVDatabaseSearchTest, ListingFollowsChangesMadeAfterTheIndexWasBuilt) {
  db.prepareSearchIndex();
  db.searchAdvanced("daft", results.get());
  EXPECT_EQ(found(), std::vector<int>({daftPunk, keptOffline}));
  auto change = [this](int id, auto&& edit) {
    TQVDatabaseTrack t;
    ASSERT_TRUE(db.getTrackIdData(id, &t));
    edit(t);
    db.addOrUpdate(&t);
  };
  change(offline, [](TQVDatabaseTrack& t) { t.ostatus = 0; });
  change(keptOffline, [](TQVDatabaseTrack& t) { t.ostatus = 3; });
  change(punkRockers, [](TQVDatabaseTrack& t) { t.isnew = true; });
  db.searchAdvanced("daft", results.get());
  EXPECT_EQ(found(), std::vector<int>({daftPunk, offline}));
  db.searchAdvanced("new", results.get());
  EXPECT_EQ(found(), std::vector<int>({punkRockers, newcomer, flaggedNew}));
}

TEST_F(QVDatabaseSearchTest, SimpleSearchMatchesArtistOrTitleAnywhereIgnoringCase) {
  struct Case {
    char const* text;
    std::vector<int> expected;
  } const cases[] = {
      {"UNK", {daftPunk, punkRockers, keptOffline}},
      {"tune", {flaggedNew}},
      {"discovery", {}},  // the album is not searched
      {"streamed", {}},   // not available offline
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    db.search(c.text, results.get());
    EXPECT_EQ(found(), c.expected);
  }
}

TEST_F(QVDatabaseSearchTest, ResultsReplaceTheListAndNullListIsIgnored) {
  results->addLine(row(999), -1, false, true);
  results->setMainCursor(0, false, true);
  results->listChangedCallback = &CallbackCounter::onChanged;
  CallbackCounter::count() = 0;
  db.searchAdvanced("anthem", results.get());
  EXPECT_EQ(found(), std::vector<int>({punkRockers}));
  EXPECT_EQ(results->getMainCursor(), -1);
  EXPECT_EQ(CallbackCounter::count(), 1);
  db.search("x", nullptr);
  db.searchAdvanced("x", nullptr);
}

TEST_F(QVDatabaseSearchTest, SearchTextFollowsAnalysis) {
  db.searchAdvanced("b123", results.get());  // builds the search texts
  EXPECT_EQ(found(), std::vector<int>({daftPunk}));
  db.updateTrack("/m/0.mp3", 126, 0, false, "10A", false, 0);
  db.searchAdvanced("b126", results.get());
  EXPECT_EQ(found(), std::vector<int>({daftPunk}));
  db.searchAdvanced("b123", results.get());
  EXPECT_EQ(found(), std::vector<int>());

  TQVDatabaseTrack deck;
  db.getTrackIdData(punkRockers, &deck);
  deck.bpm = 140;
  db.updateTrackMerge(&deck);
  db.searchAdvanced("b140", results.get());
  EXPECT_EQ(found(), std::vector<int>({punkRockers}));
}

TEST_F(QVDatabaseSearchTest, EditedRecordIsFoundByItsNewTexts) {
  TQVDatabaseTrack t;
  db.getTrackIdData(newcomer, &t);
  db.searchAdvanced("fresh", results.get());
  t.tag(TagFieldTypes::titl) = "Renamed";
  db.addOrUpdate(&t);
  db.searchAdvanced("renamed", results.get());
  EXPECT_EQ(found(), std::vector<int>({newcomer}));
}

// The worker's upkeep abandoned at close: a rebuild cut short has already set aside the
// changes the old index had not taken in, so the old index must not answer the next search;
// collation keys cut short must not be kept half built.
TEST_F(QVDatabaseSearchTest, UpkeepStoppedMidwayLeavesSearchesAndSortsRight) {
  db.searchAdvanced("fresh", results.get());  // the index is built
  // Enough changes that the next preparation rebuilds the index instead of catching up, too
  // few for the store to stop listing them.
  for (int i = 0; i < 2500; ++i) {
    TQVDatabaseTrack filler = makeTrack("/x/" + std::to_string(i) + ".mp3", "X", "Filler");
    db.addOrUpdate(&filler);
  }
  TQVDatabaseTrack t;
  db.getTrackIdData(newcomer, &t);
  t.tag(TagFieldTypes::titl) = "Renamed";
  db.addOrUpdate(&t);

  std::atomic<bool> stopped{true};
  db.prepareSearchIndex(&stopped);
  db.prepareSortKeys(TagFieldTypes::titl, &stopped);
  db.searchAdvanced("renamed", results.get());
  EXPECT_EQ(found(), std::vector<int>({newcomer}));

  std::vector<int> const someIds = {daftPunk, punkRockers, newcomer, flaggedNew};
  std::vector<uint32_t> const byTitle = db.sortOrder(someIds, TagFieldTypes::titl, true);
  // Anthem, Old Tune, One More Time, Renamed
  EXPECT_EQ(byTitle, (std::vector<uint32_t>{1, 3, 0, 2}));
}

}  // namespace
