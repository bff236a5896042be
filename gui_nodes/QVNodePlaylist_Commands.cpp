// What a user does to the shown list beyond pointing and scrolling: the key commands, cursor
// moves, the context, sort and header menus, the dead-file command and tracks dropped from
// another view. Main thread.
#include <algorithm>
#include <cstdlib>

#include "common/QVLogging.h"
#include "database/QVDatabase.h"
#include "gui/QVDialogs.h"
#include "gui_nodes/QVKeyCodes.h"
#include "gui_nodes/QVListTexts.h"
#include "gui_nodes/QVNodePlaylist.h"

namespace {
constexpr int kModCommandMask = kModCtrl | 16;  // Ctrl stands for the command key here
constexpr int kPageRows = 10;
// A delta of exactly 100 or -100 tells moveCursor to jump to the last or first row; smaller ones
// are steps, so a page of 10 stays a step.
constexpr int kToEnd = 100;
constexpr int kKeyMarkAllA = 65;
constexpr int kKeyMarkAll1 = 1;
constexpr int kMenuFilterHistory = 125;
constexpr int kMenuSort = 540;
constexpr int kMenuResetSort = 490;
// Field 3 gets the id 503, and onSortChoice subtracts 500 to get the field back. The reset id,
// 490, lies below this range.
constexpr int kMenuSortBase = 500;
constexpr int kMediaKaraoke = 2;

QVListMenuItem menuItem(QVString const& text, int id) { return {text, id}; }
QVListMenuItem menuSeparator() { return {}; }
}  // namespace

// --- Keys --------------------------------------------------------------------------------

void QVNodePlaylist::clearMarks() {
  // The argument true takes the marks off; toggleMarkAll relies on the same when all rows are
  // marked.
  if (list_ && list_->getTotalInserted() > 0) list_->insertAll(true);
}

// Shift with Up or Down: the marked range grows by the row the cursor moves to.
void QVNodePlaylist::markCursorAndStep(int step) {
  if (!list_) return;
  // With nothing marked yet the range starts at the cursor row: from row 4, Down marks 4 and then
  // 5.
  if (list_->getTotalInserted() == 0) list_->insert(-1, 1);
  int const cursor = list_->getMainCursor();
  // Without a cursor (-1) Down can still move as long as the list has a row. At either end the
  // step is dropped, but a mark set just above stays.
  bool const canMove = step < 0 ? cursor > 0 : cursor < list_->getCount() - 1;
  if (!canMove) return;
  moveCursor(step);
  // -1 means the cursor row, so this must follow the move.
  list_->insert(-1, 1);
}

void QVNodePlaylist::toggleMarkAll() {
  if (!list_) return;
  int const count = list_->getCount();
  // An empty list has 0 of 0 rows marked and must not count as fully marked. With 3 of 10 marked,
  // the first call marks all 10 and the next clears them.
  if (count > 0 && list_->getTotalInserted() == count)
    list_->insertAll(true);
  else
    list_->insertAll(false);
}

// True means the key was used up. Called without the view's lock; moveCursor takes it for itself.
bool QVNodePlaylist::onKey(int key, int modifiers) {
  bool const shift = modifiers & kModShift;
  bool const command = modifiers & kModCommandMask;
  auto passOn = [&] { return handler(QVPlaylistSlots::kKey).callKey(key, modifiers, this); };
  // With both held, Up and Down follow Shift and every other key Command.
  if (shift && (key == kKeyUp || key == kKeyDown)) {
    markCursorAndStep(key == kKeyUp ? -1 : 1);
    return true;
  }
  switch (key) {
    case kKeyUp:
    case kKeyDown:
    case kKeyPageUp:
    case kKeyPageDown:
      // Shift with Page Up or Page Down arrives here too, since the branch above takes Up and Down
      // alone; the marks go in either case. clearMarks copes with a missing list.
      clearMarks();
      if (!list_) return true;
      if (!command)
        moveCursor((key == kKeyUp || key == kKeyDown ? 1 : kPageRows) * (key == kKeyUp || key == kKeyPageUp ? -1 : 1));
      else if (key == kKeyUp)
        list_->dragUp();
      else if (key == kKeyPageUp)
        list_->dragTop();
      else
        list_->dragDown();
      return true;
    case kKeyHome:
    case kKeyEnd:
      clearMarks();
      if (!list_) return true;
      if (command)
        key == kKeyHome ? list_->dragTop() : list_->dragBottom();
      else
        list_->setMainCursor(key == kKeyHome ? 0 : list_->getCount() - 1, true, true);
      return true;
    case kKeyDelete:
      // Command changes nothing here: the same question for marked rows, else at once.
      if (!list_) return true;
      // The question comes up when rows are marked; a refusal still returns true, so the key does
      // not reach the slot handler.
      if (list_->getTotalInserted() > 0 &&
          !showConfirmationDialog(translatedText("txt_confirm_remove_items"), translatedText("txt_confirm_remove")))
        return true;
      list_->remove(-1, 0, true);
      return true;
    case kKeyInsert:
      if (command)
        toggleMarkAll();
      else
        markCursorAndStep(1);
      return true;
    case kKeyMarkAll1:
    case kKeyMarkAllA:
      if (!command || !list_) return passOn();
      toggleMarkAll();
      return true;
    default:
      return passOn();
  }
}

void QVNodePlaylist::moveCursor(int delta) {
  std::lock_guard<std::recursive_mutex> hold(viewLock_);
  if (!list_) return;
  int const count = list_->getCount();
  int const cursor = list_->getMainCursor();
  int row;
  // 100 gives count - 1 and -100 gives row 0. A larger jump has an effect only when there is no
  // cursor yet, and then goes to row 0.
  if (std::abs(delta) >= kToEnd) {
    if (delta == kToEnd)
      row = count - 1;
    else if (delta == -kToEnd || cursor < 0)
      row = count > 0 ? 0 : -1;
    else
      return;
  } else {
    // Row 3 with -10 stops at 0; row 5 of 10 with +10 stops at 9. std::clamp needs its lower bound
    // not above the upper, hence the test for an empty list.
    row = count > 0 ? std::clamp(cursor + delta, 0, count - 1) : -1;
  }
  if (row < 0) return;
  list_->setMainCursor(row, false, true);
  if (table_) table_->makeRowVisible(row);
}

// --- Menus -------------------------------------------------------------------------------

int QVNodePlaylist::presentMenu(QVListMenuItems& items, float x, float y) {
  if (!menuPresenter) return -1;
  int const position = menuPresenter(this, items, x, y);
  // A position outside the items or on an entry with a negative id counts as no choice, so callers
  // may index their items with any result that is not -1.
  return position >= 0 && position < (int)items.size() && items[position].id >= 0 ? position : -1;
}

void QVNodePlaylist::buildContextMenu() {
  // Built once and kept: the texts and the side list variant stay as they were at the first
  // opening.
  if (!contextMenu_.empty()) return;
  bool const side = id == kSideListAction;
  QVString const load = translatedText("txt_menu_loaddeck");
  auto& m = contextMenu_;
  m.push_back(menuItem(translatedText("txt_menu_prelistensong"), 100));
  if (side) {
    m.push_back(menuItem("Add/edit singer name", 130));
  } else {
    m.push_back(menuItem("Send to Sidelist/Automix", 120));
    m.push_back(menuItem("Send all to Sidelist/Automix", 121));
    m.push_back(menuItem("Filter history by date", kMenuFilterHistory));
  }
  m.push_back(menuSeparator());
  m.push_back(menuItem(load + " A", 200));
  m.push_back(menuItem(load + " B", 201));
  m.push_back(menuSeparator());
  m.push_back(menuItem(translatedText("txt_menu_analyze"), 300));
  m.push_back(menuItem(translatedText("txt_menu_analyze_all"), 301));
  m.push_back(menuSeparator());  // the streaming slot: the service's tracks never appear here
  m.push_back(menuItem(translatedText("txt_menu_editfileinfo"), 400));
  m.push_back(menuSeparator());
  m.push_back(menuItem(translatedText("txt_menu_removedeadfiles"), 510));
  m.push_back(menuItem(translatedText("txt_menu_addtolist"), 520));
  m.push_back(menuItem(translatedText("txt_menu_exportplaylist"), 525));
  m.push_back(menuItem(translatedText("txt_menu_clearlist"), 530));
  m.push_back(menuItem("Sort", kMenuSort));
}

void QVNodePlaylist::openContextMenu(float, float) {
  buildContextMenu();
  // The menu is kept between openings while the shown list may change, so this state is set anew
  // each time. A side list's menu has no such entry.
  for (auto& i : contextMenu_)
    if (i.id == kMenuFilterHistory) i.enabled = list_ && list_->type == kHistoryListType;
  // menuX_ and menuY_ were set by onRelease from the node's position plus the pointer's; the
  // parameters go unused.
  int const position = presentMenu(contextMenu_, menuX_, menuY_);
  if (position >= 0) onContextChoice(position, contextMenu_[position].id);
}

void QVNodePlaylist::onContextChoice(int position, int choice) {
  if (choice == kMenuSort)
    showSortMenu(menuX_, menuY_);
  else if (menuCommandHandler_)
    menuCommandHandler_(this, position, choice);
}

void QVNodePlaylist::buildSortMenu() {
  if (!sortMenu_.empty()) return;
  for (int f = 1; f < kTagFieldCount; ++f)
    sortMenu_.push_back(menuItem(QVListColumns::defaultTitle(static_cast<TagFieldTypes>(f)), kMenuSortBase + f));
  sortMenu_.push_back(menuSeparator());
  // Must stay the last entry: showSortMenu enables or disables it through back().
  sortMenu_.push_back(menuItem("Reset sort order", kMenuResetSort));
}

void QVNodePlaylist::showSortMenu(float x, float y) {
  buildSortMenu();
  if (list_) sortMenu_.back().enabled = list_->canResetSortOrder();
  int const position = presentMenu(sortMenu_, x, y);
  if (position >= 0) onSortChoice(sortMenu_[position].id);
}

void QVNodePlaylist::onSortChoice(int choice) {
  if (!list_) return;
  if (choice == kMenuResetSort)
    sortBy(TagFieldTypes::numb);
  else if (choice >= kMenuSortBase && choice < kMenuSortBase + kTagFieldCount)
    sortBy(static_cast<TagFieldTypes>(choice - kMenuSortBase));
}

void QVNodePlaylist::openHeaderMenu() {
  // Built anew at every opening, so it always shows the columns as they are now.
  QVListMenuItems items = columns_.headerMenuItems();
  int const position = presentMenu(items, menuX_, menuY_);
  if (position < 0) return;
  if (!columns_.applyHeaderMenuChoice(items[position].id, items[position].checked))
    handler(QVPlaylistSlots::kColumnOrder).callAction(-1, -1, -1, this);
}

// --- Dead files and drops ----------------------------------------------------------------

int QVNodePlaylist::removeDeadFiles() {
  // 0 also stands for no list and for a refused question, not just for nothing found.
  if (!list_) return 0;
  if (!showConfirmationDialog(translatedText("txt_confirm_remove_dead_files"), translatedText("txt_continue_question")))
    return 0;
  int const removed = QVDatabase::getInstance()->removeDeadFiles();
  QVString message;
  message.printf(translatedText("txt_deadfiles_removed"), removed);
  showMessageDialog(message, "");
  return removed;
}

bool QVNodePlaylist::dropTrack(QVString const& type, int trackId, QVNodePlaylist* source, bool queryOnly) {
  if (!acceptsTracksDrop_ || source == this || !(type == QVString("trackid"))) return false;
  if (queryOnly) return true;
  // dropCallback passes a null source when the drag did not start in a track list; the single
  // track id is used then.
  QVList* sourceList = source ? source->shownList() : nullptr;
  if (sourceList && sourceList->getTotalInserted() > 0) {
    if (list_)
      sourceList->addAllLinesToList(list_, true);
    else
      QVLOG("WARNING: theList is NOT set");
    return true;
  }
  TQVDatabaseTrack track;
  if (!QVDatabase::getInstance()->getTrackIdData(trackId, &track)) return false;
  TQVListTrack row;
  row.id = trackId;
  // drawRowNewFormat shows a load time only for values above 0, so -1 shows none.
  row.added = -1;
  if (track.mediatype == kMediaKaraoke)
    row.singer = showGetTextFromUserDialog("Singer's name", "Please enter the singer's name", "");
  if (list_)
    list_->addLine(row, -1, true, true);
  else
    QVLOG("WARNING: theList is NOT set");
  return true;
}
