#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "tests/database/LibraryTestSupport.h"

using namespace librarytest;

namespace {

struct TrackSpec {
  char const* artist;
  char const* bpmt;
  char const* year;
  int mediatype;
  int gnr1, gnr2, gnr3;
  bool isnew;
  char const* album;
};

// Stores the tracks in the process-wide database (the one lists read) and returns their ids.
std::vector<int> store(std::vector<TrackSpec> const& specs) {
  static int counter = 0;
  std::vector<int> out;
  for (TrackSpec const& s : specs) {
    TQVDatabaseTrack t = makeTrack("/sort-filter/" + std::to_string(counter++) + ".mp3", s.artist);
    t.tag(TagFieldTypes::bpmt) = s.bpmt;
    t.tag(TagFieldTypes::year) = s.year;
    t.tag(TagFieldTypes::albm) = s.album;
    t.mediatype = s.mediatype;
    t.gnr1 = s.gnr1;
    t.gnr2 = s.gnr2;
    t.gnr3 = s.gnr3;
    t.isnew = s.isnew;
    out.push_back(QVDatabase::getInstance()->addOrUpdate(&t));
  }
  return out;
}

TrackSpec media(int mediatype) { return {"a", "", "", mediatype, -1, -1, -1, false, ""}; }

ListPtr listOf(std::vector<int> const& rowIds) {
  ListPtr list = makeList();
  for (int id : rowIds) list->addLine(row(id), -1, false, true);
  list->listChangedCallback = &CallbackCounter::onChanged;
  CallbackCounter::count() = 0;
  return list;
}

void filterByMedia(QVList& list, int mediatype) { list.filter(nullptr, mediatype, 0, 0, 0, 0, "", "", false, -1, -1, false); }

// ---- filtering ----

TEST(QVListFilterTest, SecondFilterStartsFromEverythingAndEndRestoresRowsAndCursors) {
  std::vector<int> id = store({media(0), media(1), media(1), media(0), media(2)});
  ListPtr list = listOf(id);
  list->setMainCursor(3, false, true);
  list->setNextCursor(4, true);
  list->insert(0, 1);

  filterByMedia(*list, 1);
  EXPECT_EQ(ids(*list), std::vector<int>({id[1], id[2]}));
  EXPECT_EQ(list->getMainCursor(), -1);
  EXPECT_EQ(list->getNextCursor(), -1);
  EXPECT_EQ(list->getTotalInserted(), 0);
  filterByMedia(*list, 0);
  EXPECT_EQ(ids(*list), std::vector<int>({id[0], id[3]}));
  EXPECT_EQ(CallbackCounter::count(), 2);

  list->endFiltering(false);
  EXPECT_EQ(ids(*list), id);
  EXPECT_EQ(list->getMainCursor(), 3);
  EXPECT_EQ(list->getNextCursor(), 4);
  EXPECT_TRUE(list->needsScrollToCursor());
  EXPECT_EQ(CallbackCounter::count(), 3);
  list->endFiltering(false);  // not filtering: nothing, no callback
  EXPECT_EQ(CallbackCounter::count(), 3);
}

TEST(QVListFilterTest, Criteria) {
  std::vector<int> id = store({
      {"Daft Punk", "128.0", "1999", 0, 5, -1, -1, false, "Homework"},  // 0
      {"daft punk", "119.9", "2001", 0, -1, 7, -1, true, "Discovery"},  // 1
      {"Daft", "", "", 0, -1, -1, -1, false, ""},                       // 2
      {"Other", "140.5", "2000", 1, -1, -1, 9, true, "homework"},       // 3
  });
  int missing = 987654;  // a row whose track is not stored never passes
  struct Case {
    char const* name;
    std::vector<int> genres;  // ended by -1 when given
    int mediatype, yearMin, yearMax, bpmMin, bpmMax;
    char const* artist;
    char const* album;
    bool onlyNew;
    std::vector<int> passing;
  } const cases[] = {
      {"year max: an empty year passes", {}, -1, 0, 2000, 0, 0, "", "", false, {id[0], id[2], id[3]}},
      {"year min", {}, -1, 2000, 0, 0, 0, "", "", false, {id[1], id[3]}},
      {"tempo min: an empty tempo fails", {}, -1, 0, 0, 120, 0, "", "", false, {id[0], id[3]}},
      {"tempo range", {}, -1, 0, 0, 100, 130, "", "", false, {id[0], id[1]}},
      {"artist, whole and ignoring case", {}, -1, 0, 0, 0, 0, "DAFT PUNK", "", false, {id[0], id[1]}},
      {"album", {}, -1, 0, 0, 0, 0, "", "HOMEWORK", false, {id[0], id[3]}},
      {"any of the genres in any genre slot", {7, 9, -1}, -1, 0, 0, 0, 0, "", "", false, {id[1], id[3]}},
      {"no genre wanted", {-1, 5}, -1, 0, 0, 0, 0, "", "", false, {id[0], id[1], id[2], id[3]}},
      {"only new", {}, -1, 0, 0, 0, 0, "", "", true, {id[1], id[3]}},
      {"media type and only new", {}, 0, 0, 0, 0, 0, "", "", true, {id[1]}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    ListPtr list = listOf({id[0], id[1], missing, id[2], id[3]});
    list->filter(c.genres.empty() ? nullptr : c.genres.data(), c.mediatype, c.yearMin, c.yearMax, c.bpmMin, c.bpmMax,
                 c.artist, c.album, c.onlyNew, -1, -1, false);
    EXPECT_EQ(ids(*list), c.passing);
  }
}

TEST(QVListFilterTest, StickyDateRangeGivesWayOnlyToAForcedEnd) {
  std::vector<int> id = store({media(0), media(1), media(0)});
  ListPtr history = makeList("History");
  int64_t day = 1700000000;
  int64_t addedAt[] = {day - 1, day + 100, -1};
  for (int i = 0; i < 3; ++i) {
    TQVListTrack r = row(id[i]);
    r.added = addedAt[i];
    history->addLine(r, -1, false, true);
  }
  history->filter(nullptr, -1, 0, 0, 0, 0, "", "", false, day, day + 86399, true);
  EXPECT_EQ(ids(*history), std::vector<int>({id[1], id[2]}));  // a row without a time passes
  filterByMedia(*history, 1);  // not sticky: ignored
  EXPECT_EQ(ids(*history), std::vector<int>({id[1], id[2]}));
  history->endFiltering(false);
  EXPECT_EQ(ids(*history), std::vector<int>({id[1], id[2]}));

  // Rows added meanwhile are kept whole and shown when they pass.
  TQVListTrack late = row(id[0]);
  late.added = day + 5;
  history->addLine(late, -1, false, true);
  late.added = day + 86400;
  history->addLine(late, -1, false, true);
  EXPECT_EQ(ids(*history), std::vector<int>({id[1], id[2], id[0]}));

  history->endFiltering(true);
  EXPECT_EQ(ids(*history), std::vector<int>({id[0], id[1], id[2], id[0], id[0]}));
  filterByMedia(*history, 1);  // no sticky filter left: applies
  EXPECT_EQ(ids(*history), std::vector<int>({id[1]}));
}

TEST(QVListFilterTest, AllListsAtOnceExceptThoseThatRefuse) {
  std::vector<int> id = store({media(0), media(1)});
  ListPtr shown = listOf(id);
  ListPtr other = listOf(id);
  shown->setAllowFiltering(false);
  QVList::filterAllLists(nullptr, 1, 0, 0, 0, 0, "", "", false, -1, -1, false);
  EXPECT_EQ(ids(*shown), id);
  EXPECT_EQ(ids(*other), std::vector<int>({id[1]}));
  QVList::endFilteringForAllLists(false);
  EXPECT_EQ(ids(*other), id);
}

// ---- sorting ----

TrackSpec tempo(char const* bpmt, char const* artist = "a") { return {artist, bpmt, "", 0, -1, -1, -1, false, ""}; }

TEST(QVListSortTest, TempoSortsByNumberWhateverTheLocale) {
  std::string saved = std::setlocale(LC_ALL, nullptr);
  for (char const* locale : {"C", "de_DE.UTF-8"}) {
    if (!std::setlocale(LC_ALL, locale)) continue;
    SCOPED_TRACE(locale);
    std::vector<int> id = store({tempo("128.0"), tempo("99.5"), tempo(""), tempo("100.0"), tempo("99.5")});
    int missing = 987654;  // sorts as an empty text, without a record being made for it
    int stored = QVDatabase::getInstance()->getTrackCount();
    ListPtr list = listOf({id[0], id[1], missing, id[2], id[3], id[4]});
    list->sort(TagFieldTypes::bpmt, true);
    EXPECT_EQ(ids(*list), std::vector<int>({missing, id[2], id[1], id[4], id[3], id[0]}));
    list->sort(TagFieldTypes::bpmt, false);
    EXPECT_EQ(ids(*list), std::vector<int>({id[0], id[3], id[1], id[4], missing, id[2]}));  // ties keep order
    EXPECT_EQ(list->sortColumn.load(), TagFieldTypes::bpmt);
    EXPECT_EQ(list->sortDirection.load(), -1);
    EXPECT_EQ(QVDatabase::getInstance()->getTrackCount(), stored);
  }
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(QVListSortTest, CursorsFollowTheirRowsAmongDuplicates) {
  std::vector<int> id = store({tempo("", "b"), tempo("", "A"), tempo("", "c")});
  // The same track three times: the cursors must stay on their own copies.
  ListPtr list = listOf({id[2], id[0], id[1], id[0], id[0]});
  list->setMainCursor(3, false, true);
  list->setNextCursor(4, true);
  list->sort(TagFieldTypes::arti, true);
  EXPECT_EQ(ids(*list), std::vector<int>({id[1], id[0], id[0], id[0], id[2]}));
  EXPECT_EQ(list->getMainCursor(), 2);  // the second "b", as before
  EXPECT_EQ(list->getNextCursor(), 3);
  EXPECT_EQ(CallbackCounter::count(), 1);
  list->sort(TagFieldTypes::arti, false);
  EXPECT_EQ(ids(*list), std::vector<int>({id[2], id[0], id[0], id[0], id[1]}));
  EXPECT_EQ(list->getMainCursor(), 2);
  EXPECT_EQ(list->getNextCursor(), 3);
}

TEST(QVListSortTest, ResetGoesBackToTheOrderBeforeTheFirstSort) {
  std::vector<int> id = store({tempo("3", "c"), tempo("1", "a"), tempo("2", "b")});
  ListPtr list = listOf(id);
  EXPECT_FALSE(list->canResetSortOrder());
  list->sort(TagFieldTypes::arti, true);
  list->sort(TagFieldTypes::bpmt, false);
  EXPECT_TRUE(list->canResetSortOrder());
  list->resetSortOrder();
  EXPECT_EQ(ids(*list), id);
  EXPECT_FALSE(list->canResetSortOrder());
  int callbacks = CallbackCounter::count();
  list->resetSortOrder();  // nothing to go back to: no callback
  EXPECT_EQ(CallbackCounter::count(), callbacks);

  // Any other change of the rows forgets the saved order.
  list->sort(TagFieldTypes::arti, true);
  list->addLine(row(id[0]), -1, false, true);
  EXPECT_FALSE(list->canResetSortOrder());

  ListPtr none = listOf({});
  none->sort(TagFieldTypes::arti, true);
  EXPECT_EQ(CallbackCounter::count(), 0);
  EXPECT_FALSE(none->canResetSortOrder());
}

// The rows of `trackIds`, each row told apart by its time added (its place), the third marked
// and every row with a singer of its own before any sort.
ListPtr rowsToTellApart(std::vector<int> const& trackIds) {
  ListPtr list = listOf({});
  for (size_t k = 0; k < trackIds.size(); ++k) {
    TQVListTrack r = row(trackIds[k], k == 2);
    r.added = static_cast<int64_t>(k);
    list->addLine(r, -1, false, true);
    list->setSingerName(static_cast<int>(k), QVString::fromUtf8("singer " + std::to_string(k)));
  }
  return list;
}

std::vector<TQVListTrack> rowsOf(QVList& list) {
  std::vector<TQVListTrack> out;
  TQVListTrack r;
  for (int i = 0; list.getRowData(i, &r); ++i) out.push_back(r);
  return out;
}

// Reset after changes between it and the sort: each row goes back to where it stood before the
// first sort, carrying the marks and singer it carries at the reset. A change that adds or
// removes rows, or moves one by place, forgets that order, and reset then leaves the rows alone.
TEST(QVListSortTest, ResetPutsEveryRowBackThroughTheChangesThatKeepTheOrder) {
  std::vector<int> const id = store({tempo("3", "c"), tempo("1", "a"), tempo("2", "b"), tempo("4", "d")});
  // A track twice: rows, not tracks, go back to their places.
  std::vector<int> const before = {id[0], id[1], id[2], id[1], id[3], id[2]};
  struct Change {
    char const* what;
    std::function<void(QVList&)> make;
    bool keepsOrder;
  };
  std::vector<Change> const changes = {
      {"nothing", [](QVList&) {}, true},
      {"sorted again, the other way and by another column",
       [](QVList& l) {
         l.sort(TagFieldTypes::bpmt, false);
         l.sort(TagFieldTypes::arti, false);
       },
       true},
      {"rows marked and unmarked",
       [](QVList& l) {
         l.insert(0, 1);
         l.insert(4, 1);
         l.insertLines(1, 2, -1);
       },
       true},
      {"a singer set", [](QVList& l) { l.setSingerName(3, "someone else"); }, true},
      {"rows dragged",
       [](QVList& l) {
         l.setMainCursor(4, false, true);
         l.dragTop();
         l.setMainCursor(1, false, true);
         l.dragDown();
         l.dragBottom();
       },
       true},
      {"a row added", [&](QVList& l) { l.addLine(row(id[3]), 1, false, true); }, false},
      {"a row added while loading", [&](QVList& l) { l.addLine(row(id[3]), -1, false, false); }, false},
      {"rows copied in from another list",
       [&](QVList& l) {
         ListPtr other = listOf({id[0]});
         other->addAllLinesToList(&l, false);
       },
       false},
      {"the marked row removed", [](QVList& l) { l.remove(0, 0, false); }, false},
      {"a row moved", [](QVList& l) { l.moveTo(0, 4); }, false},
      {"filtered and the filter ended",
       [](QVList& l) {
         filterByMedia(l, 0);
         l.endFiltering(true);
       },
       false},
  };
  for (Change const& change : changes) {
    SCOPED_TRACE(change.what);
    ListPtr list = rowsToTellApart(before);
    list->sort(TagFieldTypes::arti, true);
    change.make(*list);
    std::vector<TQVListTrack> const changed = rowsOf(*list);
    ASSERT_EQ(list->canResetSortOrder(), change.keepsOrder);
    list->resetSortOrder();
    EXPECT_FALSE(list->canResetSortOrder());
    std::vector<TQVListTrack> const reset = rowsOf(*list);
    if (!change.keepsOrder) {
      EXPECT_EQ(ids(*list), [&] {
        std::vector<int> out;
        for (TQVListTrack const& r : changed) out.push_back(r.id);
        return out;
      }());
      continue;
    }
    std::map<int64_t, TQVListTrack> carried;
    for (TQVListTrack const& r : changed) carried[r.added] = r;
    ASSERT_EQ(reset.size(), before.size());
    int marked = 0;
    for (size_t k = 0; k < reset.size(); ++k) {
      EXPECT_EQ(reset[k].added, static_cast<int64_t>(k)) << "row " << k;
      EXPECT_EQ(reset[k].id, before[k]) << "row " << k;
      EXPECT_EQ(reset[k].ins, carried[reset[k].added].ins) << "row " << k;
      EXPECT_EQ(reset[k].singer.toStdString(), carried[reset[k].added].singer.toStdString()) << "row " << k;
      marked += reset[k].ins ? 1 : 0;
    }
    EXPECT_EQ(list->getTotalInserted(), marked);
  }
}

// The case-ignoring order (QVString::icmp) a title sort has always given, rows of equal titles
// in their old order: what the kept collation keys must reproduce exactly.
std::vector<int> icmpOrder(std::vector<int> const& rowIds, bool ascending) {
  std::vector<int> out = rowIds;
  auto title = [](int id) {
    TQVDatabaseTrack t;
    if (!QVDatabase::getInstance()->getTrackIdData(id, &t)) return QVString();
    return t.tag(TagFieldTypes::titl);
  };
  std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
    int const c = title(a).icmp(title(b));
    return ascending ? c < 0 : c > 0;
  });
  return out;
}

std::vector<int> storeTitles(std::vector<std::string> const& titles) {
  static int counter = 0;
  std::vector<int> out;
  for (std::string const& title : titles) {
    TQVDatabaseTrack t = makeTrack("/sort-title/" + std::to_string(counter++) + ".mp3", "a");
    t.tag(TagFieldTypes::titl) = QVString::fromUtf8(title);
    out.push_back(QVDatabase::getInstance()->addOrUpdate(&t));
  }
  return out;
}

void retitle(int id, std::string const& title) {
  TQVDatabaseTrack t;
  ASSERT_TRUE(QVDatabase::getInstance()->getTrackIdData(id, &t));
  t.tag(TagFieldTypes::titl) = QVString::fromUtf8(title);
  QVDatabase::getInstance()->addOrUpdate(&t);
}

TEST(QVListSortTest, TitlesSortExactlyAsTheCaseIgnoringComparison) {
  std::vector<std::string> const titles = {
      "apple", "Apple", "APPLE", "Äpple", "äpple", "apple ", "Åland", "Zebra", "zebra", "Ørsted", "Oersted",
      "", "", "10 Songs", "9 Songs", "1", "01", "Track 2", "Track 10", "track 2", "-remix-", "(Intro)",
      "'Round Midnight", "\"Quoted\"", "...", "!", "Ça va", "Cafe", "Café", "CAFÉ", "cafe\xCC\x81",
      "straße", "STRASSE", "Strasse", "Ήλιος", "ηλιος", "Москва", "москва", "東京", "とうきょう", "トウキョウ",
      "العربية", "עברית", "😀 Smile", "Smile", "\xFF\xFE broken", "\xC3", "tab\tin", "ǅemal", "Ǆemal", "ß",
      // Long alike beginnings: told apart only past the keys' first bytes.
      "Electric Summer Nights", "electric summer nights", "Electric Summer Nights (Extended Mix)",
      "Electric Summer Night", "Electric Summer Nighte", "Electric Summer Nightë", "Electric Summer Nights 2"};
  std::vector<int> const id = storeTitles(titles);
  // Each title twice, the copies apart, so that equal titles show they keep their order.
  std::vector<int> rowIds = id;
  for (auto it = id.rbegin(); it != id.rend(); ++it) rowIds.push_back(*it);
  QVDatabase::getInstance()->forgetSortKeys();
  for (bool keysKept : {false, true}) {
    SCOPED_TRACE(keysKept ? "keys kept from the last sort" : "keys built by this sort");
    for (bool ascending : {true, false}) {
      ListPtr list = listOf(rowIds);
      list->sort(TagFieldTypes::titl, ascending);
      EXPECT_EQ(ids(*list), icmpOrder(rowIds, ascending));
    }
  }

  // A title changed since the keys were built: the old title's handle may now name the new
  // one, whose key must not be the old title's.
  retitle(id[7], "aardvark");   // was "Zebra"
  retitle(id[35], "Москва 2");  // was "ηλιος"
  std::vector<int> const more = storeTitles({"Zebra!", "ηλιος"});
  rowIds.insert(rowIds.end(), more.begin(), more.end());
  ListPtr list = listOf(rowIds);
  list->sort(TagFieldTypes::titl, true);
  EXPECT_EQ(ids(*list), icmpOrder(rowIds, true));
}

// Rows appended and every row marked on another thread while the list sorts by title: nothing
// the other thread did is lost or doubled by a sort swapping in an order worked out before
// it, and what the sort left is in title order, followed only by rows appended after it.
TEST(QVListSortTest, RowsAddedAndMarkedDuringASortAreKeptOnceAndTheRestIsInOrder) {
  std::mt19937 random(5);
  auto randomTitle = [&] {
    static char const* const parts[] = {"love", "Love", "Night", "café", "Cafe", "10", "9", "Ήλιος", "東京", " "};
    std::string title;
    for (int w = 0; w < 4; ++w) title += parts[random() % 10];
    return title;
  };
  std::vector<std::string> titles(3000);
  for (std::string& t : titles) t = randomTitle();
  std::vector<int> const stored = storeTitles(titles);
  std::vector<int> const first(stored.begin(), stored.begin() + 2000);
  std::vector<int> const appended(stored.begin() + 2000, stored.end());
  constexpr size_t kMarkAllAt = 100;  // appended rows before the writer marks every row
  auto carriesMark = [](int id) { return id % 3 == 0; };
  auto titleOf = [](int id) {
    TQVDatabaseTrack t;
    QVDatabase::getInstance()->getTrackIdData(id, &t);
    return t.tag(TagFieldTypes::titl);
  };

  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    QVDatabase::getInstance()->forgetSortKeys();
    ListPtr list = listOf(first);
    std::atomic<bool> sorted{false};
    size_t added = 0;
    std::thread writer([&] {
      for (; added < appended.size() && !sorted.load(); ++added) {
        if (added == kMarkAllAt) list->insertAll(false);
        list->addLine(row(appended[added], carriesMark(appended[added])), -1, false, true);
      }
    });
    list->sort(TagFieldTypes::titl, true);
    sorted.store(true);
    writer.join();

    std::vector<TQVListTrack> rows;
    TQVListTrack r;
    for (int i = 0; list->getRowData(i, &r); ++i) rows.push_back(r);
    std::vector<int> got;
    for (TQVListTrack const& each : rows) got.push_back(each.id);
    std::vector<int> want = first;
    want.insert(want.end(), appended.begin(), appended.begin() + static_cast<long>(added));
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got, want) << "every track exactly once";

    bool const markedAll = added > kMarkAllAt;
    for (TQVListTrack const& each : rows) {
      auto const at = std::find(appended.begin(), appended.end(), each.id);
      bool const inListWhenMarked = at == appended.end() || static_cast<size_t>(at - appended.begin()) < kMarkAllAt;
      bool const wanted = (markedAll && inListWhenMarked) || (at != appended.end() && carriesMark(each.id));
      EXPECT_EQ(each.ins, wanted) << "row of track " << each.id;
    }
    EXPECT_EQ(list->getTotalInserted(),
              std::count_if(rows.begin(), rows.end(), [](TQVListTrack const& each) { return each.ins; }));

    // The rows appended after the sort's swap end the list in the order they came.
    size_t tail = 0;
    while (tail < rows.size() && tail < added && rows[rows.size() - 1 - tail].id == appended[added - 1 - tail]) ++tail;
    for (size_t i = 1; i + tail < rows.size(); ++i) {
      ASSERT_LE(titleOf(rows[i - 1].id).icmp(titleOf(rows[i].id)), 0) << "rows " << i - 1 << " and " << i;
    }
  }
}

// ---- shuffling ----

TEST(QVListShuffleTest, SeededShuffleKeepsTheRowsAndTheResetOrder) {
  std::vector<int> id = store({tempo("1"), tempo("2"), tempo("3"), tempo("4"), tempo("5"), tempo("6")});
  ListPtr list = listOf(id);
  list->setMainCursor(2, false, true);
  std::mt19937_64 first(42);
  list->shuffle(first);
  std::vector<int> shuffled = ids(*list);
  EXPECT_NE(shuffled, id);  // with this seed the order changes
  std::vector<int> sorted = shuffled;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, id);
  EXPECT_EQ(list->getMainCursor(), 2);  // the cursor keeps its index
  EXPECT_FALSE(list->canResetSortOrder());  // never sorted: still nothing to go back to

  ListPtr again = listOf(id);
  std::mt19937_64 same(42);
  again->shuffle(same);
  EXPECT_EQ(ids(*again), shuffled);

  // After a sort, reset goes back to the order just before the shuffle.
  list->sort(TagFieldTypes::bpmt, false);
  std::vector<int> beforeShuffle = ids(*list);
  list->shuffle();
  EXPECT_TRUE(list->canResetSortOrder());
  list->resetSortOrder();
  EXPECT_EQ(ids(*list), beforeShuffle);
}

}  // namespace
