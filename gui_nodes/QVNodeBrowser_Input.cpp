// The browser's events (pointer through its table view, keys, focus, drags), its context
// menus per kind of line and their commands.
#include "actions_dj/Translations.h"
#include "common/QVLogging.h"
#include "database/QVList.h"
#include "gui/QVDialogs.h"
#include "gui_nodes/QVBrowserPlugin.h"
#include "gui_nodes/QVKeyCodes.h"
#include "gui_nodes/QVNodeBrowser.h"

// While this is null, popupMenuDependingOnElement returns without opening anything.
TListMenuPresenter QVNodeBrowser::menuPresenter = nullptr;

namespace {
namespace T = QVBrowserLineType;
// Must stay different from kCursorJump (100), which moveCursor takes as a jump to the first or
// last line and not as a distance.
constexpr int kPageStep = 10;
// Text numbers handed to getTextName, separate from the command ids: the same text can serve
// several line types, while the command decides what happens.
constexpr int kTextAddFolderToDatabase = 112;
constexpr int kTextNewList = 113;
constexpr int kTextNewListFromFolder = 110;
constexpr int kTextDeleteList = 115;
constexpr int kTextRenameList = 116;
constexpr int kTextExportList = 117;
constexpr int kTextAddToFavorites = 118;
constexpr int kTextRemoveFromFavorites = 119;
constexpr int kTextFolderAddedToDatabase = 120;
constexpr int kTextListMadeFromFolder = 121;

QVListMenuItem item(int text, int command) { return QVListMenuItem{getTextName(text), command}; }
// A separator takes up a position in the menu like a real item. In the user list menu it is
// position 3, so New list is position 4.
QVListMenuItem separator() { return QVListMenuItem{QVString(), -1}; }

// Shows the cursor line's list (or folder) in the main list view, as a click on it does.
void selectCursorLine(QVNodeBrowser& browser) {
  int const line = browser.getCursorLine();
  // The cursor is -1 when no line is chosen, for instance after removeFavorite, and then nothing
  // is selected.
  if (line < 0 || line >= browser.getDisplayCount()) return;
  browser.SelectNode(browser.getDisplayLine(line).nodeId);
}
}  // namespace

bool QVNodeBrowser::executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int,
                                  int, int, wchar_t, int) {
  // Created unlocked: only the cases that touch the table view or hasFocus take it. The others
  // call methods that do their own locking or may open a menu.
  std::unique_lock<std::recursive_mutex> hold(lock_, std::defer_lock);
  switch (code) {
    case kNodeButtonDown:
      if (button != 0 && button != 1) return false;
      hold.lock();
      if (tableView) tableView->actionPress(x, y, button);
      return true;
    case kNodeButtonUp:
      // Has to return before hold.lock(). The mutex is recursive, so a hold taken here would
      // survive the inner block in onRightRelease and stay in force while the menu is open.
      if (button == 1) return onRightRelease(x, y);
      hold.lock();
      if (tableView) tableView->actionRelease(x, y, button);
      return true;
    case kNodeDoubleClick:
      // The toolkit hands the second click of a pair over as this event instead of a press and
      // release: the line it lands on is chosen again, so its tracks are shown whatever
      // happened to the main list since the first click.
      selectCursorLine(*this);
      return true;
    case kNodeCursorEnters:
    case kNodeCursorLeaves:
    case kNodeCursorMoves:
    case kNodeWheelVertical:
    case kNodeWheelHorizontal:
      hold.lock();
      if (!tableView) return true;
      if (code == kNodeCursorEnters) tableView->actionEnter();
      if (code == kNodeCursorLeaves) tableView->actionLeave();
      // Pointer moves reach the table view only while button 0 is down, so plain hovering is not
      // passed on.
      if (code == kNodeCursorMoves && pressed[0]) tableView->actionMove(x, y);
      if (code == kNodeWheelVertical) tableView->actionScrollV((float)value);
      if (code == kNodeWheelHorizontal) tableView->actionScrollH((float)value);
      return true;
    case kNodeKey:
      return onKey(key, modifiers);
    case kNodeFocusGained:
    case kNodeFocusLost:
      hold.lock();
      hasFocus = code == kNodeFocusGained;
      // drawRow picks the cursor frame's colour from hasFocus, so the cursor row has to be painted
      // again when the focus changes.
      if (tableView && cursorLine >= 0) tableView->markRowAsDirty(cursorLine);
      // Released first so that the application's handler does not run under the browser's lock.
      hold.unlock();
      if (focusHandler) focusHandler(hasFocus ? 1 : 0, callbackId, deck, this);
      return true;
    case kNodeDragEnters:
      QVLOG("browser mt_DRAGDROP_ENTER");
      return true;
    case kNodeDragLeaves:
      QVLOG("browser mt_DRAGDROP_LEAVE");
      return true;
    default:
      return false;
  }
}

bool QVNodeBrowser::onRightRelease(float x, float y) {
  QVBrowserPlugin* plugin = nullptr;
  int cursor;
  {
    Hold hold(lock_);
    // The table view gets the release before the cursor is read, because a click it reports
    // through rowClicked moves cursorLine to the line under the pointer. The menu then belongs to
    // that line and not to the previous one.
    if (tableView) tableView->actionRelease(x, y, 1);
    cursor = cursorLine;
    if (cursor >= 0 && cursor < (int)displayLines.size()) plugin = displayLines[cursor].line.plugin;
  }
  // A plug-in's line gets the click itself in place of the built-in menu. Both calls come after
  // the lock is released, and adding posX and posY shifts the point by the node's own position.
  if (plugin)
    plugin->clicked(cursor, true, x + posX, y + posY);
  else
    popupMenuDependingOnElement(x + posX, y + posY);
  return true;
}

// Takes no lock of its own. Keys without a case go to the application's keyHandler, whose answer
// is passed back; without a handler the key counts as not handled.
bool QVNodeBrowser::onKey(int key, int modifiers) {
  switch (key) {
    case kKeyUp:
      moveCursor(-1);
      return true;
    case kKeyDown:
      moveCursor(1);
      return true;
    case kKeyPageUp:
      moveCursor(-kPageStep);
      return true;
    case kKeyPageDown:
      moveCursor(kPageStep);
      return true;
    case kKeyHome:
      // Not a move of 100 lines: moveCursor reads this value as a jump to the first line, and the
      // positive one as a jump to the last.
      moveCursor(-kCursorJump);
      return true;
    case kKeyEnd:
      moveCursor(kCursorJump);
      return true;
    case kKeyEnter:
      // Enter expands the line and also shows its list, as a left click does; Backspace below does
      // only the expanding.
      expandAtCursor();
      selectCursorLine(*this);
      return true;
    case kKeyBackspace:
      expandAtCursor();
      return true;
    default:
      return keyHandler ? keyHandler(key, modifiers, this) : false;
  }
}

void QVNodeBrowser::rowClicked(int row, float, float, int button, QVTableView*) {
  Hold hold(lock_);
  if (row < 0 || row >= (int)displayLines.size()) return;
  cursorLine = row;
  // The node id is fetched before expandLine gets to work on the display lines, so the selection
  // goes by node and not by row number.
  int const node = displayLines[row].nodeId;
  // Another button selects the line without expanding it, so a right click leaves the branch as it
  // was and the menu acts on the line just chosen.
  if (button == 0) expandLine(row);
  SelectNode(node);
}

// --- Menus -----------------------------------------------------------------------------------

QVListMenuItems QVNodeBrowser::menuItemsForLineType(int type) {
  // Depends on the type alone. Positions in the returned list matter, since the presenter answers
  // with one and popupMenuDependingOnElement looks up the command there.
  switch (type) {
    case T::kDatabase:
    case T::kHistory:
      return {item(kTextNewList, kCmdNewList)};
    case T::kUserList:
      return {item(kTextDeleteList, kCmdDeleteList), item(kTextRenameList, kCmdRenameList),
              item(kTextExportList, kCmdExportList), separator(), item(kTextNewList, kCmdNewList)};
    case T::kVolume:
    case T::kFolderReloaded:
    case T::kFolderLeaf:
    case T::kFolder:
      return {item(kTextAddToFavorites, kCmdAddFavorite), separator(),
              item(kTextAddFolderToDatabase, kCmdAddFolderToDatabase),
              item(kTextNewListFromFolder, kCmdNewListFromFolder), separator(), item(kTextNewList, kCmdNewList)};
    case T::kFavoriteLeaf:
    case T::kFavorite:
      return {item(kTextRemoveFromFavorites, kCmdRemoveFavorite), separator(),
              item(kTextAddFolderToDatabase, kCmdAddFolderToDatabase),
              item(kTextNewListFromFolder, kCmdNewListFromFolder), separator(), item(kTextNewList, kCmdNewList)};
    case T::kRoot:
    case T::kFinder:
    case T::kFavorites:
    case T::kSpecialLists:
    case T::kUserLists:
    case T::kAutomix:
    case T::kSpecial213:
    case T::kSpecial214:
    case T::kSearchResults:
    case T::kSpecial216:
      return {item(kTextNewList, kCmdNewList)};
    // An empty list means that no menu opens for this type.
    default:
      return {};
  }
}

void QVNodeBrowser::popupMenuDependingOnElement(float x, float y) {
  // Only the type is copied out under the lock, which is free again before the presenter runs.
  int type;
  {
    Hold hold(lock_);
    if (cursorLine < 0 || cursorLine >= (int)displayLines.size()) return;
    type = displayLines[cursorLine].line.type;
  }
  QVListMenuItems items = menuItemsForLineType(type);
  if (items.empty() || !menuPresenter) return;
  int const chosen = menuPresenter(this, items, x, y);
  // A negative answer means nothing was chosen; the upper check keeps the lookup in items within
  // bounds.
  if (chosen < 0 || chosen >= (int)items.size()) return;
  menuItemCallback(chosen, items[chosen].id);
}

void QVNodeBrowser::menuItemCallback(int itemIndex, int command) {
  // A copy of the whole cursor line, since the commands below change the tree and some show
  // dialogs, during which the lock must not be held. The reference line points into this copy and
  // not into displayLines.
  TBrowserDisplayLine shownLine;
  {
    Hold hold(lock_);
    if (cursorLine >= 0 && cursorLine < (int)displayLines.size()) shownLine = displayLines[cursorLine];
  }
  TBrowserLine const& line = shownLine.line;
  switch (command) {
    case kCmdNewList:
      addList("");
      return;
    case kCmdDeleteList:
      // This method is public and can be called with any command, so the line's type is checked
      // here again and not left to the menu.
      if (line.type == T::kUserList) deleteList(shownLine.nodeId, true);
      return;
    case kCmdRenameList:
      if (line.type == T::kUserList) renameList(shownLine.nodeId, "");
      return;
    case kCmdAddFavorite:
      // A folder leaf becomes a favourite leaf; the other folder types, volumes included, become
      // plain favourites. The final 0 is the silent argument, which makes addFavorite mark the
      // tree as changed.
      addFavorite(line.name, line.path, line.type == T::kFolderLeaf ? T::kFavoriteLeaf : T::kFavorite, 0, 0);
      return;
    case kCmdRemoveFavorite:
      // Both values are needed: the node id removes the line from the tree, the path finds the
      // entry in the favourites table.
      removeFavorite(line.path, shownLine.nodeId);
      return;
    case kCmdAddFolderToDatabase:
      if (QVList* db = getSpecialList(kSpecialListDatabase)) db->addFolder(line.path, true);
      showMessageDialog(getTextName(kTextFolderAddedToDatabase), "");
      return;
    case kCmdNewListFromFolder: {
      int const slot = addList(line.name);
      // A negative slot means no list was made, so no folder is added and no message appears.
      if (slot < 0) return;
      if (QVList* list = getListSlot(slot).list) list->addFolder(line.path, true);
      showMessageDialog(getTextName(kTextListMadeFromFolder), "");
      return;
    }
    // These ids end here and do not reach the application's handler.
    case kCmdReserved500:
    case kCmdReserved510:
      return;
    default:
      // Commands without a case go to the application. Export list is one of them: the menu offers
      // it, but it is carried out by menuCommandHandler, and nothing happens when that is null.
      if (menuCommandHandler) menuCommandHandler(this, itemIndex, command);
      return;
  }
}
