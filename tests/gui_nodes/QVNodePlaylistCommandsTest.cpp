/*
 * Drives the playlist view through key presses, cursor moves, right clicks and track drops, then
 * checks the effect on the attached list. The usual path is a view from makeView, a list from
 * makeList, changeList, one render, and then the input under test. The fixture's responder
 * supplies the answers to questions and records what was asked, while MenuPick chooses a menu
 * entry and keeps the menus that were shown. Both keep their records between steps, so the tests
 * clear them wherever a count or an index must start afresh.
 */
#include <gtest/gtest.h>

#include "gui_nodes/QVKeyCodes.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "tests/gui_nodes/PlaylistFixture.h"
#include "tests/support/LogCapture.h"

namespace {

using QVNodePlaylistCommandsTest = PlaylistFixture;

// The handler is a plain function pointer and cannot capture, so the key it received and the
// answer it gives live at namespace scope.
int handlerKey = -1;
bool handlerAnswer = false;
bool onKeyHandler(int key, int, QVDrawNode*) {
  handlerKey = key;
  return handlerAnswer;
}

// Runs one key press per case on a fresh view and list, then compares cursor, marks, row order and
// number of questions. Cursor and marks are separate: a plain move from row 3 with row 1 marked
// ends on row 2 with no marks left.
TEST_F(QVNodePlaylistCommandsTest, KeyTable) {
  // Modifier bits as passed to key(): Ctrl is 1 and Shift is 4, so S | C is 5. With both held,
  // Down acts as with Shift alone, but End acts as with Ctrl alone.
  constexpr int C = 1, S = 4;
  struct Case {
    char const* name;
    int key;
    int mods;
    int cursor;                // before; list of 8 rows
    std::vector<int> marks;    // before
    bool confirm;              // the answer to a question
    int cursorAfter;
    std::vector<int> marksAfter;
    // Entry i names the old position of the row now at i. Dragging row 3 up gives 0, 1, 3, 2, 4
    // and so on, because old row 3 now stands at index 2.
    std::vector<int> order;    // original positions after; empty = unchanged
    int questions;
  } const cases[] = {
      {"up", kKeyUp, 0, 3, {1}, true, 2, {}, {}, 0},
      {"down", kKeyDown, 0, 3, {}, true, 4, {}, {}, 0},
      {"down at the end", kKeyDown, 0, 7, {}, true, 7, {}, {}, 0},
      {"up with no cursor", kKeyUp, 0, -1, {}, true, 0, {}, {}, 0},
      {"page down", kKeyPageDown, 0, 3, {}, true, 7, {}, {}, 0},
      {"page up", kKeyPageUp, 0, 3, {}, true, 0, {}, {}, 0},
      {"home", kKeyHome, 0, 3, {2}, true, 0, {}, {}, 0},
      {"end", kKeyEnd, 0, 3, {}, true, 7, {}, {}, 0},
      {"ctrl up drags the row up", kKeyUp, C, 3, {}, true, 2, {}, {0, 1, 3, 2, 4, 5, 6, 7}, 0},
      {"ctrl down drags the row down", kKeyDown, C, 3, {}, true, 4, {}, {0, 1, 2, 4, 3, 5, 6, 7}, 0},
      {"ctrl page down moves one row", kKeyPageDown, C, 3, {}, true, 4, {}, {0, 1, 2, 4, 3, 5, 6, 7}, 0},
      {"ctrl page up to the top", kKeyPageUp, C, 3, {}, true, 0, {}, {3, 0, 1, 2, 4, 5, 6, 7}, 0},
      {"ctrl home to the top", kKeyHome, C, 3, {}, true, 0, {}, {3, 0, 1, 2, 4, 5, 6, 7}, 0},
      {"ctrl end to the bottom", kKeyEnd, C, 3, {}, true, 7, {}, {0, 1, 2, 4, 5, 6, 7, 3}, 0},
      {"shift down marks two", kKeyDown, S, 3, {}, true, 4, {3, 4}, {}, 0},
      {"shift up marks two", kKeyUp, S, 3, {}, true, 2, {2, 3}, {}, 0},
      {"shift up at the top", kKeyUp, S, 0, {}, true, 0, {0}, {}, 0},
      {"shift down grows the marks", kKeyDown, S, 4, {3, 4}, true, 5, {3, 4, 5}, {}, 0},
      {"shift and ctrl down follows shift", kKeyDown, S | C, 3, {}, true, 4, {3, 4}, {}, 0},
      {"shift and ctrl end follows ctrl", kKeyEnd, S | C, 3, {}, true, 7, {}, {0, 1, 2, 4, 5, 6, 7, 3}, 0},
      {"shift page down as without", kKeyPageDown, S, 3, {1}, true, 7, {}, {}, 0},
      {"insert marks like shift down", kKeyInsert, 0, 3, {}, true, 4, {3, 4}, {}, 0},
      {"ctrl insert marks all", kKeyInsert, C, 3, {1}, true, 3, {0, 1, 2, 3, 4, 5, 6, 7}, {}, 0},
      {"ctrl insert clears all", kKeyInsert, C, 3, {0, 1, 2, 3, 4, 5, 6, 7}, true, 3, {}, {}, 0},
      {"ctrl a marks all", 65, C, 3, {}, true, 3, {0, 1, 2, 3, 4, 5, 6, 7}, {}, 0},
      {"ctrl 1 clears all", 1, C, 3, {0, 1, 2, 3, 4, 5, 6, 7}, true, 3, {}, {}, 0},
      {"delete without marks removes at once", kKeyDelete, 0, 3, {}, true, 3, {}, {0, 1, 2, 4, 5, 6, 7}, 0},
      {"delete three marked asks once", kKeyDelete, 0, 0, {1, 3, 5}, true, -1, {}, {0, 2, 4, 6, 7}, 1},
      {"delete declined keeps all", kKeyDelete, 0, 0, {1, 3, 5}, false, 0, {1, 3, 5}, {}, 1},
      {"ctrl delete is delete", kKeyDelete, C, 0, {1, 3, 5}, true, -1, {}, {0, 2, 4, 6, 7}, 1},
      {"ctrl delete without marks", kKeyDelete, C, 3, {}, true, 3, {}, {0, 1, 2, 4, 5, 6, 7}, 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    QVNodePlaylist* v = makeView();
    QVList* list = makeList(8);
    // The ids are taken before the key press, since order() needs them to translate the changed
    // list back into old positions.
    std::vector<int> const original = ids(list);
    v->changeList(list);
    v->render(0.016);
    list->setMainCursor(c.cursor, false, true);
    // Calling insert with 1 marks row m; it adds no row, so the list still has eight.
    for (int m : c.marks) list->insert(m, 1);
    responder.answer = c.confirm;
    // The responder outlives a single case, so questions left from the previous one would spoil
    // the count.
    responder.asked.clear();
    EXPECT_TRUE(key(v, c.key, c.mods));
    std::vector<int> const expectedOrder = c.order.empty() ? std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7} : c.order;
    EXPECT_EQ(order(list, original), expectedOrder);
    EXPECT_EQ(marked(list), c.marksAfter);
    // A cursorAfter of -1 together with a question means the cursor is not checked, as in the two
    // confirmed deletes of three marked rows. In a case without questions, -1 would be compared
    // like any other value.
    if (c.cursorAfter >= 0 || c.questions == 0) { EXPECT_EQ(list->getMainCursor(), c.cursorAfter); }
    EXPECT_EQ((int)responder.asked.size(), c.questions);
  }
}

// Keys the view does not handle itself go to the kKey handler, whose answer becomes the result.
// The cases mix true and false so that a fixed return value could not pass.
TEST_F(QVNodePlaylistCommandsTest, KeysPassedOnReturnTheHandlersAnswer) {
  QVNodePlaylist* v = makeView();
  EXPECT_FALSE(key(v, kKeyEnter));  // no handler
  v->setHandler(QVPlaylistSlots::kKey, &onKeyHandler);
  struct Case {
    int key, mods;
    bool answer;
  } const cases[] = {{kKeyEnter, 0, true}, {kKeyEsc, 0, false}, {kKeyTab, 1, true}, {65, 0, true},
                     {1, 4, false},        {65, 1, true},       {'x', 1, false}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.key);
    // Reset to a value no case uses, so a handler that was not called cannot pass on the key of
    // the case before.
    handlerKey = -1;
    handlerAnswer = c.answer;
    // Without a list, Ctrl+A goes to the handler too; keys of the table answer true.
    EXPECT_EQ(key(v, c.key, c.mods), c.answer);
    EXPECT_EQ(handlerKey, c.key);
  }
  // The last case left the handler answering false, so true here comes from the view itself, even
  // though it has no list.
  EXPECT_TRUE(key(v, kKeyDown));
  EXPECT_TRUE(key(v, kKeyDelete));
}

// Deltas of 100 and -100 jump to the last and first row, and 250 or -250 leaves an existing cursor
// alone. Other deltas are added and clamped: 3 + 40 stops at 9 in ten rows, and no cursor counts
// as -1, so a delta of 5 lands on 4. An empty list keeps -1 throughout.
TEST_F(QVNodePlaylistCommandsTest, MoveCursor) {
  struct Case {
    int rows, cursor, delta, after;
  } const cases[] = {
      {10, 3, 100, 9}, {10, 3, -100, 0}, {10, -1, 250, 0}, {10, 3, 250, 3},  {10, 3, -250, 3},
      {10, 3, 4, 7},   {10, 3, 40, 9},   {10, 1, -3, 0},   {10, -1, 1, 0},   {10, -1, 5, 4},
      {10, -1, -1, 0}, {0, -1, 100, -1}, {0, -1, 1, -1},   {0, -1, -100, -1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, cursor " << c.cursor << ", delta " << c.delta);
    QVNodePlaylist* v = makeView();
    QVList* list = makeList(c.rows);
    v->changeList(list);
    v->render(0.016);
    list->setMainCursor(c.cursor, false, true);
    v->moveCursor(c.delta);
    EXPECT_EQ(list->getMainCursor(), c.after);
  }
  // The cursor row is scrolled into view.
  QVNodePlaylist* v = makeView();
  v->changeList(makeList(40));
  v->render(0.016);
  v->moveCursor(100);
  // The view is scrolled to the end: 40 rows of 42 pixels plus one make 1681, less 420 gives an
  // offset of 1261.
  EXPECT_EQ(v->tableView()->getVerticalOffset(), 40 * 42 + 1 - 420);
}

TEST_F(QVNodePlaylistCommandsTest, ContextMenuPositionsAndEnabledItems) {
  // Action 637 offers item 130 where the other views have 120, 121 and 125. Item 125 is enabled
  // only for the list of type 202, so historyEnabled has no effect in the first case, whose menu
  // lacks that item.
  struct Case {
    int action;
    int listType;
    std::vector<int> ids;  // -1 separators
    bool historyEnabled;
  } const cases[] = {
      {637, 202, {100, 130, -1, 200, 201, -1, 300, 301, -1, 400, -1, 510, 520, 525, 530, 540}, false},
      {0, 0, {100, 120, 121, 125, -1, 200, 201, -1, 300, 301, -1, 400, -1, 510, 520, 525, 530, 540}, false},
      {0, 202, {100, 120, 121, 125, -1, 200, 201, -1, 300, 301, -1, 400, -1, 510, 520, 525, 530, 540}, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.action << "/" << c.listType);
    QVNodePlaylist* v = makeView(c.action);
    v->changeList(makeList(3, c.listType));
    v->render(0.016);
    event(v, kNodeButtonDown, 50, 50, 1);
    event(v, kNodeButtonUp, 50, 50, 1);
    ASSERT_EQ(MenuPick::shown().size(), 1u);
    auto const& items = MenuPick::shown()[0];
    std::vector<int> ids;
    for (auto const& i : items) ids.push_back(i.id);
    EXPECT_EQ(ids, c.ids);
    for (auto const& i : items)
      if (i.id == 125) { EXPECT_EQ(i.enabled, c.historyEnabled); }
    for (auto const& i : items) {
      if (i.id == 200) { EXPECT_TRUE(i.text.endsWith(" A")); }
      if (i.id == 201) { EXPECT_TRUE(i.text.endsWith(" B")); }
      if (i.id == 100) { EXPECT_EQ(i.text.toStdString(), "Preview in headphones"); }
    }
    // The shown menus add up across cases, and the next one expects exactly one.
    MenuPick::shown().clear();
  }
  // Without a list, the history filter is disabled too.
  QVNodePlaylist* v = makeView();
  event(v, kNodeButtonDown, 50, 50, 1);
  event(v, kNodeButtonUp, 50, 50, 1);
  // Index 3 is item 125, after 100, 120 and 121.
  EXPECT_FALSE(MenuPick::shown()[0][3].enabled);
}

int menuPosition = -1, menuId = -1;
void onMenuCommand(QVDrawNode*, int position, int id) {
  menuPosition = position;
  menuId = id;
}

TEST_F(QVNodePlaylistCommandsTest, ContextChoicesGoToTheHandlerAndSortOpensTheSortMenu) {
  QVNodePlaylist* v = makeView();
  QVList* list = makeList(5);
  v->changeList(list);
  v->render(0.016);
  v->setMenuCommandHandler(&onMenuCommand);
  MenuPick::wanted() = 201;
  // The y of 2 * 42 + 5 is 89, which falls in row 2 when rows are 42 pixels high.
  event(v, kNodeButtonDown, 50, 2 * 42 + 5, 1);
  event(v, kNodeButtonUp, 50, 2 * 42 + 5, 1);
  EXPECT_EQ(list->getMainCursor(), 2);  // a right press moves the cursor first
  // Positions count separators too: 100, 120, 121, 125, a separator and 200 come before 201, which
  // puts it at 6.
  EXPECT_EQ(menuPosition, 6);
  EXPECT_EQ(menuId, 201);

  // Choosing 540 opens the sort menu as a second menu, so the record is emptied first and must
  // then hold two.
  MenuPick::wanted() = 540;
  MenuPick::shown().clear();
  event(v, kNodeButtonDown, 50, 50, 1);
  event(v, kNodeButtonUp, 50, 50, 1);
  ASSERT_EQ(MenuPick::shown().size(), 2u);
  auto const& sort = MenuPick::shown()[1];
  // Eleven sort fields with ids 501 to 511, a separator, and the reset entry 490.
  ASSERT_EQ(sort.size(), 13u);
  for (int f = 1; f <= 11; ++f) EXPECT_EQ(sort[f - 1].id, 500 + f);
  EXPECT_EQ(sort[11].id, -1);
  EXPECT_EQ(sort[12].id, 490);
  EXPECT_FALSE(sort[12].enabled);  // nothing to reset before a sort
}

// Sorts run on the database's worker: the list shows the new order once it has run.
void sortsDone() { QVDatabase::getInstance()->finishQueries(); }

// Picking the same field again reverses the direction, from 1 to -1. Each sort is waited for
// before the list is read or the next choice is made.
TEST_F(QVNodePlaylistCommandsTest, SortMenuTogglesTheDirectionAndResets) {
  QVNodePlaylist* v = makeView();
  QVList* list = makeList(5);
  std::vector<int> const original = ids(list);
  v->changeList(list);
  v->render(0.016);
  MenuPick::wanted() = 502;
  v->showSortMenu(0, 0);
  sortsDone();
  EXPECT_EQ(list->sortColumn.load(), TagFieldTypes::titl);
  EXPECT_EQ(list->sortDirection.load(), 1);
  EXPECT_EQ(order(list, original), (std::vector<int>{4, 3, 2, 1, 0}));
  v->showSortMenu(0, 0);
  sortsDone();
  EXPECT_EQ(list->sortDirection.load(), -1);
  EXPECT_EQ(order(list, original), (std::vector<int>{0, 1, 2, 3, 4}));
  MenuPick::wanted() = 490;
  v->showSortMenu(0, 0);
  sortsDone();
  // The record shows the menu as it was opened, before the reset ran, so its entry is still
  // enabled; canResetSortOrder below gives the state afterwards.
  EXPECT_TRUE(MenuPick::shown().back()[12].enabled);
  EXPECT_EQ(ids(list), original);
  EXPECT_FALSE(list->canResetSortOrder());
}

// The last argument of dropTrack selects a query: with true it only answers whether the drop would
// be accepted, with false it adds the tracks.
TEST_F(QVNodePlaylistCommandsTest, DropsFromAnotherView) {
  QVNodePlaylist* current = makeView(0);
  QVNodePlaylist* side = makeView(637);
  QVList* source = makeList(6);
  QVList* target = makeList(2);
  current->changeList(source);
  side->changeList(target);
  current->render(0.016);
  side->render(0.016);
  std::vector<int> const sourceIds = ids(source);

  EXPECT_FALSE(side->dropTrack("trackid", sourceIds[0], current, true));  // not accepting yet
  side->setAcceptsTracksDrop(true);
  current->setAcceptsTracksDrop(true);
  EXPECT_TRUE(side->dropTrack("trackid", sourceIds[0], current, true));
  EXPECT_FALSE(side->dropTrack("file", sourceIds[0], current, true));
  EXPECT_FALSE(current->dropTrack("trackid", sourceIds[0], current, false));  // from itself
  EXPECT_EQ(ids(target).size(), 2u);  // a query adds nothing

  // Two marked rows are copied to the end, unmarked.
  source->insert(1, 1);
  source->insert(4, 1);
  // The marks win over the dragged id: sourceIds[0] is passed, but rows 1 and 4 are copied.
  EXPECT_TRUE(side->dropTrack("trackid", sourceIds[0], current, false));
  auto const after = ids(target);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[2], sourceIds[1]);
  EXPECT_EQ(after[3], sourceIds[4]);
  EXPECT_TRUE(marked(target).empty());
  EXPECT_EQ(marked(source), (std::vector<int>{1, 4}));

  // Without marks, the dragged track; an unknown id is refused.
  source->insertAll(true);
  EXPECT_TRUE(side->dropTrack("trackid", sourceIds[5], current, false));
  EXPECT_EQ(ids(target).back(), sourceIds[5]);
  EXPECT_FALSE(side->dropTrack("trackid", 987654321, current, false));
  EXPECT_EQ(ids(target).size(), 5u);

  // A karaoke track asks for the singer.
  TQVDatabaseTrack k;
  k.tag(TagFieldTypes::fnam) = "/nowhere/karaoke-drop.cdg";
  k.mediatype = 2;
  int const kid = QVDatabase::getInstance()->addOrUpdate(&k);
  responder.text = "Mia";
  EXPECT_TRUE(side->dropTrack("trackid", kid, current, false));
  EXPECT_EQ(responder.asked, (std::vector<std::string>{"ask:Singer's name"}));
  // The target held five rows before this drop, so the karaoke track is at index 5.
  EXPECT_EQ(target->getSingerName(5).toStdString(), "Mia");

  // A view without a list logs the warning and still answers true.
  QVNodePlaylist* empty = makeView(637);
  empty->setAcceptsTracksDrop(true);
  // The capture has to exist before the drop that logs the warning.
  LogCapture log;
  EXPECT_TRUE(empty->dropTrack("trackid", sourceIds[0], current, false));
  EXPECT_EQ(log.lines("WARNING: theList is NOT set"), 1);
}

TEST_F(QVNodePlaylistCommandsTest, RemoveDeadFilesAsksAndReportsTheCount) {
  QVNodePlaylist* v = makeView();
  EXPECT_EQ(v->removeDeadFiles(), 0);  // no list: no question
  EXPECT_TRUE(responder.asked.empty());
  QVList* list = makeList(3);  // their files do not exist
  v->changeList(list);
  v->render(0.016);
  responder.answer = false;
  EXPECT_EQ(v->removeDeadFiles(), 0);
  EXPECT_EQ(responder.asked.size(), 1u);
  EXPECT_EQ(list->getCount(), 3);
  responder.answer = true;
  responder.asked.clear();
  int const removed = v->removeDeadFiles();
  // The returned count may exceed the list's three rows, so only a lower bound is checked.
  EXPECT_GE(removed, 3);
  EXPECT_EQ(list->getCount(), 0);
  ASSERT_EQ(responder.asked.size(), 2u);
  // Finding the prefix at position 0 means the second record is a message, not a question; it must
  // contain the returned count.
  EXPECT_EQ(responder.asked[1].rfind("inform:", 0), 0u);
  EXPECT_NE(responder.asked[1].find(std::to_string(removed)), std::string::npos);
}

}  // namespace
