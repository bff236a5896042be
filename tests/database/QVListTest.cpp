#include "database/QVList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "database/QVDatabase.h"
#include "tests/database/LibraryTestSupport.h"

using namespace librarytest;

namespace {

// A list of rows with ids 0 .. n-1 and the given cursors, its flags cleared and its callback
// counted.
ListPtr entriesOfList(int n, int main = -1, int next = -1) {
  ListPtr list = makeList();
  for (int i = 0; i < n; ++i) list->addLine(row(i), -1, false, true);
  list->setMainCursor(main, false, true);
  list->setNextCursor(next, true);
  list->needsRefresh();
  list->needsScrollToCursor();
  list->listChangedCallback = &CallbackCounter::onChanged;
  CallbackCounter::count() = 0;
  return list;
}

struct ListState {
  std::vector<int> ids;
  int main;
  int next;
  bool operator==(ListState const&) const = default;
};

void PrintTo(ListState const& s, std::ostream* os) {
  *os << "{";
  for (int id : s.ids) *os << id << " ";
  *os << "| main " << s.main << " next " << s.next << "}";
}

ListState stateOf(QVList& list) { return {ids(list), list.getMainCursor(), list.getNextCursor()}; }

TEST(QVListTest, AddLineCases) {
  struct Case {
    char const* name;
    int main, next, index;
    bool marked;
    ListState expected;
  } const cases[] = {
      {"at 0 moves the next cursor, not the main one", 0, 0, 0, false, {{9, 0, 1, 2}, 0, 1}},
      {"before the next cursor's row", -1, 2, 1, false, {{0, 9, 1, 2}, -1, 3}},
      {"after the next cursor's row", -1, 0, 2, false, {{0, 1, 9, 2}, -1, 0}},
      {"at the row count appends", 1, 1, 3, false, {{0, 1, 2, 9}, 1, 1}},
      {"past the end appends", 1, 1, 7, false, {{0, 1, 2, 9}, 1, 1}},
      {"-1 appends", 1, 1, -1, true, {{0, 1, 2, 9}, 1, 1}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    ListPtr list = entriesOfList(3, c.main, c.next);
    TQVListTrack r = row(9, c.marked);
    r.sortMarks = 3;
    list->addLine(r, c.index, true, true);
    EXPECT_EQ(stateOf(*list), c.expected);
    EXPECT_EQ(list->getTotalInserted(), c.marked ? 1 : 0);
    TQVListTrack stored;
    list->getRowData(c.index >= 0 && c.index < 3 ? c.index : 3, &stored);
    EXPECT_EQ(stored.sortMarks, 0);
    EXPECT_EQ(CallbackCounter::count(), 1);
    EXPECT_TRUE(list->needsRefresh());
  }
  ListPtr quiet = entriesOfList(1);
  quiet->addLine(row(5), -1, false, false);
  EXPECT_EQ(CallbackCounter::count(), 0);
  EXPECT_FALSE(quiet->needsRefresh());  // the caller holding the lock raises the flags
}

TEST(QVListTest, RemoveWithoutMarks) {
  struct Case {
    char const* name;
    int rows, main, next, index;
    ListState expected;
    bool changed;
    bool scroll;
  } const cases[] = {
      {"no cursor: nothing", 3, -1, -1, -1, {{0, 1, 2}, -1, -1}, false, false},
      {"out of range: nothing", 3, 0, 0, 3, {{0, 1, 2}, 0, 0}, false, false},
      {"the last row under both cursors", 3, 2, 2, -1, {{0, 1}, 2, 1}, true, true},
      {"the only row", 1, 0, 0, -1, {{}, -1, -1}, true, false},
      {"main above next", 5, 1, 3, -1, {{0, 2, 3, 4}, 1, 2}, true, true},
      {"main below next", 5, 3, 1, -1, {{0, 1, 2, 4}, 3, 1}, true, true},
      {"both on a middle row", 5, 2, 2, -1, {{0, 1, 3, 4}, 2, 2}, true, true},
      // A row away from the main cursor: the next cursor stays on its own row.
      {"a row above the next cursor", 5, -1, 3, 1, {{0, 2, 3, 4}, -1, 2}, true, true},
      {"a row below the next cursor", 5, 0, 2, 4, {{0, 1, 2, 3}, 0, 2}, true, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    ListPtr list = entriesOfList(c.rows, c.main, c.next);
    list->remove(c.index, 0, true);
    EXPECT_EQ(stateOf(*list), c.expected);
    EXPECT_EQ(CallbackCounter::count(), c.changed ? 1 : 0);
    EXPECT_EQ(list->needsRefresh(), c.changed);
    EXPECT_EQ(list->needsScrollToCursor(), c.scroll);
  }
}

TEST(QVListTest, RemoveWithMarksRemovesEveryMarkedRow) {
  ListPtr list = entriesOfList(5, 3, 4);
  list->insert(1, 1);
  list->insert(3, 1);
  list->remove(0, 0, false);  // the index does not matter while rows are marked
  EXPECT_EQ(stateOf(*list), (ListState{{0, 2, 4}, -1, -1}));
  EXPECT_EQ(list->getTotalInserted(), 0);
  EXPECT_EQ(CallbackCounter::count(), 0);
  EXPECT_TRUE(list->needsRefresh());
}

TEST(QVListTest, CursorsAreClamped) {
  struct Case {
    int rows, index, expected;
  } const cases[] = {{3, -1, -1}, {3, 1, 1}, {3, 7, 2}, {3, -5, 0}, {0, 2, -1}};
  for (auto const& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rows << " rows, index " << c.index);
    ListPtr list = entriesOfList(c.rows);
    list->setMainCursor(c.index, true, true);
    list->setNextCursor(c.index, true);
    EXPECT_EQ(list->getMainCursor(), c.expected);
    EXPECT_EQ(list->getNextCursor(), c.expected);
    EXPECT_TRUE(list->needsRefresh());
    EXPECT_TRUE(list->needsScrollToCursor());
    EXPECT_FALSE(list->needsRefresh());  // reading clears the flag
    list->setNextCursor(0, true);
    EXPECT_FALSE(list->needsScrollToCursor());
  }
}

TEST(QVListTest, Marks) {
  struct Case {
    char const* name;
    std::function<void(QVList&)> act;
    std::vector<bool> marks;
    int main;
  } const cases[] = {
      {"mark the main cursor's row", [](QVList& l) { l.insert(-1, 1); }, {false, true, false, false}, 1},
      {"unmarking the main cursor's row clears the cursor",
       [](QVList& l) {
         l.insert(-1, 1);
         l.insert(-1, 0);
       },
       {false, false, false, false}, -1},
      {"toggling it off clears the cursor too",
       [](QVList& l) {
         l.insert(-1, -1);
         l.insert(-1, -1);
       },
       {false, false, false, false}, -1},
      {"another row leaves the cursor",
       [](QVList& l) {
         l.insert(3, 1);
         l.insert(3, 0);
         l.insert(2, -1);
       },
       {false, false, true, false}, 1},
      {"a non-row is ignored", [](QVList& l) { l.insert(4, 1); }, {false, false, false, false}, 1},
      {"lines, whole list", [](QVList& l) { l.insertLines(-1, -1, 1); }, {true, true, true, true}, 1},
      {"lines unmarked leave the cursor",
       [](QVList& l) {
         l.insertAll(false);
         l.insertLines(0, -1, 0);
       },
       {false, false, false, false}, 1},
      {"lines toggled, clamped to the rows",
       [](QVList& l) {
         l.insert(1, 1);
         l.insertLines(1, 9, -1);
       },
       {false, false, true, true}, 1},
      {"all, then none", [](QVList& l) { l.insertAll(false), l.insertAll(true); }, {false, false, false, false}, 1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    ListPtr list = entriesOfList(4, 1);
    c.act(*list);
    std::vector<bool> marks;
    int first = -1, last = -1, count = 0;
    TQVListTrack r;
    for (int i = 0; list->getRowData(i, &r); ++i) {
      marks.push_back(r.ins);
      if (r.ins) {
        if (first < 0) first = i;
        last = i;
        ++count;
      }
    }
    EXPECT_EQ(marks, c.marks);
    EXPECT_EQ(list->getMainCursor(), c.main);
    EXPECT_EQ(list->getTotalInserted(), count);
    EXPECT_EQ(list->getFirstInsertedLine(), first);
    EXPECT_EQ(list->getLastInsertedLine(), last);
  }
  ListPtr empty = entriesOfList(0);
  empty->insert(-1, 1);  // no main cursor: nothing
  EXPECT_EQ(empty->getTotalInserted(), 0);
  EXPECT_FALSE(empty->needsRefresh());
}

TEST(QVListTest, MoveTo) {
  struct Case {
    int from, to, main, next;
    ListState expected;
    bool changed;
  } const cases[] = {
      {2, 0, -1, -1, {{2, 0, 1, 3, 4}, -1, -1}, true},
      {0, 2, -1, 3, {{1, 2, 0, 3, 4}, -1, 3}, true},  // lands before the row that was fourth
      {0, 9, 1, 4, {{1, 2, 3, 4, 0}, 1, 3}, true},
      {4, 1, 2, 2, {{0, 4, 1, 2, 3}, 2, 3}, true},
      {1, 3, 1, 1, {{0, 2, 3, 1, 4}, 1, 3}, true},  // the next cursor goes with its row
      {4, 0, -1, 4, {{4, 0, 1, 2, 3}, -1, 0}, true},
      {3, 3, 1, 1, {{0, 1, 2, 3, 4}, 1, 1}, false},
      {7, 0, 1, 1, {{0, 1, 2, 3, 4}, 1, 1}, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(::testing::Message() << "moveTo(" << c.from << ", " << c.to << ")");
    ListPtr list = entriesOfList(5, c.main, c.next);
    list->moveTo(c.from, c.to);
    EXPECT_EQ(stateOf(*list), c.expected);
    EXPECT_EQ(CallbackCounter::count(), c.changed ? 1 : 0);
  }
}

TEST(QVListTest, MoveToKeepsMarkedRows) {
  ListPtr list = entriesOfList(4);
  list->insert(1, 1);
  list->insert(3, 1);
  list->moveTo(3, 0);
  EXPECT_EQ(ids(*list), (std::vector<int>{3, 0, 1, 2}));
  EXPECT_EQ(list->getTotalInserted(), 2);
  EXPECT_EQ(list->getFirstInsertedLine(), 0);
  EXPECT_EQ(list->getLastInsertedLine(), 2);
}

TEST(QVListTest, Drags) {
  enum Op { up, down, top, bottom };
  struct Case {
    Op op;
    int main, next;
    ListState expected;
    bool moved;
  } const cases[] = {
      {up, 2, 1, {{0, 2, 1, 3, 4}, 1, 2}, true},  // the cursors trade places
      {up, 2, 2, {{0, 2, 1, 3, 4}, 1, 1}, true},
      {up, 2, 4, {{0, 2, 1, 3, 4}, 1, 4}, true},
      {up, 0, 0, {{0, 1, 2, 3, 4}, 0, 0}, false},
      {up, -1, 0, {{0, 1, 2, 3, 4}, -1, 0}, false},
      {down, 2, 3, {{0, 1, 3, 2, 4}, 3, 2}, true},
      {down, 2, 2, {{0, 1, 3, 2, 4}, 3, 3}, true},
      {down, 4, 0, {{0, 1, 2, 3, 4}, 4, 0}, false},
      {down, -1, 0, {{0, 1, 2, 3, 4}, -1, 0}, false},
      {top, 3, 1, {{3, 0, 1, 2, 4}, 0, 2}, true},
      {top, 3, 3, {{3, 0, 1, 2, 4}, 0, 0}, true},
      {top, 3, 4, {{3, 0, 1, 2, 4}, 0, 4}, true},
      {top, 0, 1, {{0, 1, 2, 3, 4}, 0, 1}, false},
      {bottom, 1, 3, {{0, 2, 3, 4, 1}, 4, 2}, true},
      {bottom, 1, 1, {{0, 2, 3, 4, 1}, 4, 4}, true},
      {bottom, 1, 0, {{0, 2, 3, 4, 1}, 4, 0}, true},
      {bottom, 4, 1, {{0, 1, 2, 3, 4}, 4, 1}, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(::testing::Message() << "op " << c.op << " main " << c.main << " next " << c.next);
    ListPtr list = entriesOfList(5, c.main, c.next);
    switch (c.op) {
      case up: list->dragUp(); break;
      case down: list->dragDown(); break;
      case top: list->dragTop(); break;
      case bottom: list->dragBottom(); break;
    }
    EXPECT_EQ(stateOf(*list), c.expected);
    EXPECT_EQ(CallbackCounter::count(), c.moved ? 1 : 0);
    EXPECT_EQ(list->needsRefresh(), c.moved);
    EXPECT_EQ(list->needsScrollToCursor(), c.moved);
  }
}

TEST(QVListTest, DragsTreatACursorPastTheEndAsNoRow) {
  ListPtr list = entriesOfList(3, 2, -1);
  list->remove(-1, 0, false);  // the main cursor now names the missing index 2
  ASSERT_EQ(list->getMainCursor(), 2);
  CallbackCounter::count() = 0;
  list->dragUp();
  list->dragTop();
  list->dragDown();
  list->dragBottom();
  EXPECT_EQ(ids(*list), (std::vector<int>{0, 1}));
  EXPECT_EQ(CallbackCounter::count(), 0);
}

TEST(QVListTest, AddAllLinesToList) {
  struct Case {
    char const* name;
    bool markedOnly;
    std::vector<int> marked;
    int main;
    std::vector<int> expected;
    int expectedMarked;
  } const cases[] = {
      {"every row, marks and all", false, {1}, -1, {7, 0, 1, 2}, 1},
      {"marked rows, unmarked in the copy", true, {0, 2}, 1, {7, 0, 2}, 0},
      {"no marks: the main cursor's row", true, {}, 1, {7, 1}, 0},
      {"no marks and no cursor: nothing", true, {}, -1, {7}, 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    ListPtr source = entriesOfList(3, c.main);
    source->setSingerName(0, "Ann");
    for (int i : c.marked) source->insert(i, 1);
    ListPtr target = makeList("target");
    target->addLine(row(7), -1, false, true);
    target->needsRefresh();
    target->listChangedCallback = &CallbackCounter::onChanged;
    CallbackCounter::count() = 0;
    source->addAllLinesToList(target.get(), c.markedOnly);
    EXPECT_EQ(ids(*target), c.expected);
    EXPECT_EQ(target->getTotalInserted(), c.expectedMarked);
    EXPECT_EQ(CallbackCounter::count(), 1);
    EXPECT_TRUE(target->needsRefresh());
    if (c.expected.size() > 1 && c.expected[1] == 0) {
      EXPECT_EQ(target->getSingerName(1).toStdString(), "Ann");
    }
  }
}

TEST(QVListTest, AddAllLinesToItselfDoublesTheRows) {
  ListPtr list = entriesOfList(3);
  list->addAllLinesToList(list.get(), false);
  EXPECT_EQ(ids(*list), (std::vector<int>{0, 1, 2, 0, 1, 2}));
  list->addAllLinesToList(nullptr, false);
}

TEST(QVListTest, SetContentFromReplacesEverything) {
  ListPtr list = entriesOfList(3, 1, 2);
  list->insert(0, 1);
  QVListRows rows{row(5), row(6, true), row(7, true)};
  rows[0].sortMarks = 2;
  list->setContentFrom(&rows);
  EXPECT_EQ(stateOf(*list), (ListState{{5, 6, 7}, -1, -1}));
  EXPECT_EQ(list->getTotalInserted(), 2);
  TQVListTrack r;
  list->getRowData(0, &r);
  EXPECT_EQ(r.sortMarks, 0);
  EXPECT_EQ(CallbackCounter::count(), 1);
  list->setContentFrom(nullptr);
  EXPECT_EQ(list->getCount(), 3);
}

// A search writes its rows over the list's: nothing of the rows before may show through, the
// list being longer or shorter than the new content.
TEST(QVListTest, SetContentFromIdsLeavesNothingOfTheRowsBefore) {
  for (int before : {5, 2}) {
    SCOPED_TRACE(before);
    ListPtr list = entriesOfList(before, 1, 0);
    list->insertAll(false);
    list->setSingerName(0, "Ann");
    TQVListTrack dated = row(70);
    dated.added = 1700000000;
    list->addLine(dated, 1, false, true);
    CallbackCounter::count() = 0;
    std::vector<int> const fresh{11, 12, 13};
    list->setContentFromIds(fresh);
    EXPECT_EQ(stateOf(*list), (ListState{{11, 12, 13}, -1, -1}));
    EXPECT_EQ(list->getTotalInserted(), 0);
    for (int i = 0; i < 3; ++i) {
      TQVListTrack r;
      ASSERT_TRUE(list->getRowData(i, &r));
      EXPECT_FALSE(r.ins);
      EXPECT_EQ(r.added, -1);
      EXPECT_EQ(r.sortMarks, 0);
      EXPECT_TRUE(r.singer.isEmpty());
    }
    EXPECT_FALSE(list->canResetSortOrder());
    EXPECT_EQ(CallbackCounter::count(), 1);
    EXPECT_TRUE(list->needsRefresh());
  }
}

TEST(QVListTest, ClearEmptiesAndNotifies) {
  ListPtr list = entriesOfList(3, 1, 2);
  list->insertAll(false);
  list->clear();
  EXPECT_EQ(stateOf(*list), (ListState{{}, -1, -1}));
  EXPECT_EQ(list->getTotalInserted(), 0);
  EXPECT_EQ(CallbackCounter::count(), 1);
  EXPECT_TRUE(list->needsRefresh());
}

TEST(QVListTest, RowAccessOutsideTheRows) {
  ListPtr list = entriesOfList(2, 1);
  TQVListTrack r;
  for (int index : {-1, 2, 100}) EXPECT_FALSE(list->getRowData(index, &r)) << index;
  EXPECT_TRUE(list->getRowData(1, nullptr));
  list->setSingerName(-1, "Bo");
  list->setSingerName(5, "nobody");
  EXPECT_EQ(list->getSingerName(1).toStdString(), "Bo");
  EXPECT_EQ(list->getSingerName(-1).toStdString(), "Bo");
  EXPECT_EQ(list->getSingerName(5).toStdString(), "");
  EXPECT_FALSE(list->getRowDataFull(0, &r, nullptr));
}

TEST(QVListTest, Enumeration) {
  ListPtr list = entriesOfList(5);
  list->insert(1, 1);
  list->insert(4, 1);
  for (bool markedOnly : {false, true}) {
    std::vector<int> seen;
    list->startEnumeration(markedOnly);
    TQVListTrack r;
    EXPECT_FALSE(list->getNextEnumerationElement(nullptr));
    while (list->getNextEnumerationElement(&r)) seen.push_back(r.id);
    list->stopEnumeration();
    EXPECT_EQ(seen, markedOnly ? std::vector<int>({1, 4}) : std::vector<int>({0, 1, 2, 3, 4}));
  }
}

// ---- with the process-wide database ----

TEST(QVListTest, RecordsOfRowsComeFromTheDatabase) {
  QVDatabase* db = QVDatabase::getInstance();
  TQVDatabaseTrack a = makeTrack("/list-test/a.mp3", "A");
  TQVDatabaseTrack b = makeTrack("/list-test/b.mp3", "B");
  int idA = db->addOrUpdate(&a);
  int idB = db->addOrUpdate(&b);
  ListPtr list = makeList();
  for (int id : {idA, 100000, idB}) list->addLine(row(id), -1, false, true);

  TQVListTrack r;
  TQVDatabaseTrack record;
  ASSERT_TRUE(list->getRowDataFull(2, &r, &record));
  EXPECT_EQ(record.tag(TagFieldTypes::arti).toStdString(), "B");
  EXPECT_FALSE(list->getRowDataFull(1, &r, &record));  // the track is not stored

  // A row whose track is not stored answers false but the walk goes on past it.
  std::vector<std::string> artists;
  int count = list->getCount();
  list->startEnumeration(false);
  EXPECT_FALSE(list->getNextEnumerationElementFull(&r, nullptr));
  for (int i = 0; i < count; ++i) {
    if (list->getNextEnumerationElementFull(&r, &record)) artists.push_back(record.tag(TagFieldTypes::arti).toStdString());
  }
  EXPECT_FALSE(list->getNextEnumerationElementFull(&r, &record));
  list->stopEnumeration();
  EXPECT_EQ(artists, (std::vector<std::string>{"A", "B"}));
}

TEST(QVListTest, HighlightGoesToTheMarkedRowsOrTheCursorsRow) {
  QVDatabase* db = QVDatabase::getInstance();
  std::vector<int> id;
  for (char const* path : {"/hl/a.mp3", "/hl/b.mp3", "/hl/c.mp3"}) {
    TQVDatabaseTrack t = makeTrack(path);
    id.push_back(db->addOrUpdate(&t));
  }
  auto hidOf = [db](int trackId) {
    TQVDatabaseTrack t;
    db->getTrackIdData(trackId, &t);
    return t.hid;
  };
  ListPtr list = makeList();
  for (int i : id) list->addLine(row(i), -1, false, true);
  list->setMainCursor(1, false, true);
  list->setHighlight(3, -1);
  EXPECT_EQ(hidOf(id[1]), 3);
  EXPECT_EQ(hidOf(id[0]), -1);
  list->insert(0, 1);
  list->insert(2, 1);
  list->setHighlight(5, 1);  // marked rows win over the index
  EXPECT_EQ(hidOf(id[0]), 5);
  EXPECT_EQ(hidOf(id[1]), 3);
  EXPECT_EQ(hidOf(id[2]), 5);
}

// ---- the registry ----

TEST(QVListRegistryTest, CreateAndRemove) {
  QVList* list = QVList::create("Crate", true, 3, 4);
  EXPECT_EQ(list->name.toStdString(), "Crate");
  EXPECT_TRUE(list->persistent);
  EXPECT_EQ(list->type, 3);
  EXPECT_EQ(list->subtype, 4);
  EXPECT_EQ(list->getMainCursor(), -1);
  EXPECT_EQ(list->sortDirection.load(), 1);
  EXPECT_EQ(list->sortColumn.load(), TagFieldTypes::numb);
  EXPECT_TRUE(list->needsRefresh());
  EXPECT_FALSE(list->needsScrollToCursor());

  list->addLine(row(77001), -1, false, true);
  list->needsRefresh();
  QVList::markRowsAsDirty(77001);
  EXPECT_TRUE(list->needsRefresh());  // registered

  EXPECT_TRUE(QVList::removeList(list));
  EXPECT_FALSE(QVList::removeList(list));
  EXPECT_FALSE(QVList::removeList(nullptr));
  QVList::markRowsAsDirty(77001);
  EXPECT_FALSE(list->needsRefresh());  // no longer reached through the registry
  delete list;
}

TEST(QVListRegistryTest, MarkRowsAsDirtyFlagsOnlyListsHoldingTheTrack) {
  ListPtr holds = makeList();
  ListPtr other = makeList();
  holds->addLine(row(1), -1, false, true);
  holds->addLine(row(77002), -1, false, true);
  other->addLine(row(1), -1, false, true);
  holds->needsRefresh();
  other->needsRefresh();
  QVList::markRowsAsDirty(77002);
  EXPECT_TRUE(holds->needsRefresh());
  EXPECT_FALSE(other->needsRefresh());
}

// A walker reads the list it enumerates (and marks rows dirty through the registry) while a
// writer is queued for that list: with the lock writer-preferring, a read lock taken again
// behind the queued writer would wait for it, and the writer for the walker's first hold.
TEST(QVListTest, ReadsDuringAnEnumerationDoNotWaitBehindAQueuedWriter) {
  ListPtr list = makeList();
  for (int i = 0; i < 10; ++i) list->addLine(row(i), -1, false, true);
  std::thread writer;
  auto walker = std::async(std::launch::async, [&] {
    list->startEnumeration(false);
    writer = std::thread([&] { list->addLine(row(99), -1, false, true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the writer queues meanwhile
    int walked = 0;
    TQVListTrack r;
    TQVListTrack copy;
    while (list->getNextEnumerationElement(&r)) {
      list->getCount();
      list->getRowData(0, &copy);
      QVList::markRowsAsDirty(r.id);
      ++walked;
    }
    list->stopEnumeration();
    return walked;
  });
  if (walker.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::fprintf(stderr, "enumeration and writer wait on each other: deadlock\n");
    std::abort();
  }
  EXPECT_EQ(walker.get(), 10);
  writer.join();
  EXPECT_EQ(list->getCount(), 11);
}

}  // namespace
