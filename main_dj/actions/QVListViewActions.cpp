/*
 * Answers keys, double-clicks, focus changes and menu commands of the track lists and the browser,
 * and sends rows or dropped files to the right list. Input arrives through the handler table or
 * through the callbacks set by wireListViewsAndFileDrops. Views are looked up by action name when
 * needed, and missing ones are tolerated by null tests. Menu ids are first searched in a table of
 * actions belonging to other areas, and the remaining list commands are carried out here. The view
 * that last gained keyboard focus is kept in the application state, because moving a row to the
 * top acts on that view.
 */
#include "main_dj/actions/QVListViewActions.h"

#include <wx/arrstr.h>
#include <wx/filename.h>

#include <iterator>

#include "actions_dj/ActionVocabulary.h"
#include "common/QVLogging.h"
#include "database/QVDatabase.h"
#include "database/QVList.h"
#include "database/TQVDatabaseTrack.h"
#include "gui/QVDialogs.h"
#include "gui_nodes/CColumnOrderDialog.h"
#include "gui_nodes/QVKeyCodes.h"
#include "gui_nodes/QVNodeBrowser.h"
#include "gui_nodes/QVNodeEditText.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "gui_nodes/video/QVKaraokeSingersList.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVMainFrame.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/actions/QVTrackLoadingActions.h"
#include "main_dj/frame/QVAppState.h"

namespace {

// Matches the position of the karaoke button among the media-type filter buttons, so both places
// must agree on this number.
constexpr int kKaraokeMediaType = 2;
// The last value given to the search field's automatic entering.
bool searchAutoEnter = false;

// Accepts null so that a failed view lookup can be passed straight in; callers then need to test
// only the resulting list.
QVList* listOf(QVNodePlaylist* view) { return view != nullptr ? view->shownList() : nullptr; }
QVNodePlaylist* currentView() { return skinControlAs<QVNodePlaylist>(GetActionIndex("playlist")); }
QVNodePlaylist* sideView() { return skinControlAs<QVNodePlaylist>(GetActionIndex("sidelist")); }
QVDrawNode* browserControl() { return skinControl(GetActionIndex("browser")); }
// Drops land in the list the user chose last: a view takes the list it was given on its next
// drawn frame, and until then (at start, or just after a browser line was chosen) it would
// still name the old list, or none.
QVList* latestListOf(QVNodePlaylist* view) {
  if (view == nullptr) return nullptr;
  view->forceInitWhenNotVisible();
  return view->shownList();
}
QVList* viewedList() { return listOf(currentView()); }
QVList* sideList() { return listOf(sideView()); }

QVString askSingerName(QVString const& current) {
  return showGetTextFromUserDialog(QVString("Singer's name"), QVString("Please enter the singer's name"), current);
}

// A copy of the row goes to the end of the side list; karaoke tracks carry a singer's name.
void sendRowToSideList(QVList* from, int index, QVList* side) {
  TQVListTrack row;
  TQVDatabaseTrack record;
  // The row and its track record are fetched together because the media type is in the record and
  // not in the row. If the fetch fails, nothing is added.
  if (from == nullptr || side == nullptr || !from->getRowDataFull(index, &row, &record)) return;
  // The source row's singer is not carried over: a karaoke track is asked for afresh, starting
  // from an empty text, and other tracks get an empty name. An empty answer does not stop the row
  // from being added.
  row.singer = record.mediatype == kKaraokeMediaType ? askSingerName(QVString()) : QVString();
  // Cleared in the copy, whatever the source row had, so that the new row does not inherit this
  // state from the list it came from.
  row.ins = false;
  side->addLine(row, -1, true, true);
}

// Marked rows win over the cursor: with three marked and the cursor on a fourth, the marked ones
// are sent and the fourth stays out. The cursor row is used only when nothing is marked, and it
// goes through sendRowToSideList with its question for a singer.
void sendMarkedOrCursorRow(QVList* from, QVList* side) {
  if (from == nullptr || side == nullptr) return;
  if (from->getTotalInserted() > 0) {
    from->addAllLinesToList(side, true);
    return;
  }
  int const cursor = from->getMainCursor();
  // A negative cursor means there is no current row.
  if (cursor >= 0) sendRowToSideList(from, cursor, side);
}

// The list comes from the view recorded by OnKBFocusPlaylistOrSideList, not from a lookup of the
// side list. Without a recorded view, or with a view that shows no list, nothing moves.
void moveFocusedCursorRowToTop() {
  if (QVList* list = listOf(appState().lists.lastFocusedPlaylist)) list->dragTop();
}

// Tolerates a null node, which lets the key handlers pass a skin lookup without testing it. Focus
// then stays where it was.
void focus(QVDrawNode* node) {
  if (QVNodeManager* manager = skinNodeManager(); manager != nullptr && node != nullptr)
    manager->changeKBFocusToNode(node);
}

// Actions of other areas, reached through the handler tables by name; a name without a
// function is a wiring fault, logged rather than silently ignored.
void callAction(char const* name, int value, int tag, int deck, QVDrawNode* node) {
  // The name is resolved on each call, so this code needs no link-time reference to the other
  // area's function.
  QVNodeHandler const handler = resolveActionHandler(name).slot;
  if (handler.isEmpty()) {
    QVLOG("error: the menu's action '%s' has no function", name);
    return;
  }
  handler.callAction(value, tag, deck, node);
}

// The named action of a menu command, null for a command the view does itself.
TQVMenuAction const* menuAction(TQVMenuAction const* actions, int count, int command) {
  // The first entry with the command wins, so a second entry with the same id in one table would
  // not be reached.
  for (int i = 0; i < count; ++i) {
    if (actions[i].command == command) return &actions[i];
  }
  return nullptr;
}

// True means that the table claims the command, even if its handler name could not be resolved and
// callAction merely logged that. The caller must then not try the command itself.
bool runMenuAction(TQVMenuAction const* actions, int count, int command, QVDrawNode* node) {
  TQVMenuAction const* action = menuAction(actions, count, command);
  if (action == nullptr) return false;
  callAction(action->handler, action->value, action->tag, action->deck, node);
  return true;
}

void OnKBFocusPlaylistOrSideList(int gained, int, int, QVDrawNode* view) {
  // Losing focus is ignored on purpose: the last view stays recorded while focus is on some other
  // control.
  if (gained == 0) return;
  // A node that is not a track list leaves the earlier record in place.
  if (auto* list = dynamic_cast<QVNodePlaylist*>(view)) appState().lists.lastFocusedPlaylist = list;
}

void OnDoubleClickPlaylist(int row, int, int, QVDrawNode*) {
  // A negative row means the double-click hit no track. Otherwise the clicked row is sent,
  // regardless of the cursor or marked rows.
  if (row < 0) return;
  sendRowToSideList(viewedList(), row, sideList());
}

// The row argument is ignored; the move relies on the list's own cursor.
void OnDoubleClickSidelist(int, int, int, QVDrawNode*) { moveFocusedCursorRowToTop(); }

// The list header's column-order slot: node is the track list view.
void showReorderColumnsDialog(int, int, int, QVDrawNode* node) {
  ShowReorderColumnsDialog(appState().objects.mainFrame, dynamic_cast<QVNodePlaylist*>(node));
}

void Browser_OnListChanged(int slot, int, int, QVDrawNode* node) {
  // A call without a node falls back to the skin's browser, and a node of another type ends the
  // call.
  auto* lists = dynamic_cast<QVNodeBrowser*>(node != nullptr ? node : browserControl());
  if (lists == nullptr) return;
  int const type = lists->getSpecialListType(slot);
  bool wanted = false;
  // Types up to kSpecialListSearch leave wanted false without a log line. Above that, the
  // streaming search alone turns automatic entering on.
  if (type > kSpecialListSearch) {
    wanted = type == kSpecialListStreamingSearch;
    QVLOG("%s", wanted ? "specialListPulselockerSearch" : "unknown");
  }
  // The search field is told only when the value changes, so moving between two ordinary lists
  // does not touch it.
  if (wanted == searchAutoEnter) return;
  if (auto* search = skinControlAs<QVNodeEditText>(GetActionIndex("et_search"))) search->setAllowAutoEnter(wanted);
  searchAutoEnter = wanted;
}

// Both edges count as inside, after the position and size are cut to whole numbers: a left edge of
// 10.7 and a width of 100 accept x from 10 to 110. A missing node contains no point.
bool inside(QVDrawNode const* node, int x, int y) {
  if (node == nullptr) return false;
  int const left = static_cast<int>(node->posX);
  int const top = static_cast<int>(node->posY);
  return x >= left && x <= left + static_cast<int>(node->width) && y >= top && y <= top + static_cast<int>(node->height);
}

// An adapter: the browser's menu callback takes a QVNodeBrowser pointer, and a function taking a
// QVDrawNode pointer cannot be assigned to it directly.
void browserMenuCommand(QVNodeBrowser* lists, int itemIndex, int command) {
  OnMenuCommand_Browser(lists, itemIndex, command);
}

// The form tells which member of the entry is filled. Menu entries leave the first one empty and
// put their function in the second, so form and position must be changed together.
TQVActionHandlerEntry const kHandlers[] = {
    {"OnKBFocusPlaylistOrSideList", QVHandlerForm::Action, {&OnKBFocusPlaylistOrSideList}},
    {"OnDoubleClickPlaylist", QVHandlerForm::Action, {&OnDoubleClickPlaylist}},
    {"OnDoubleClickSidelist", QVHandlerForm::Action, {&OnDoubleClickSidelist}},
    {"OnCharBrowser", QVHandlerForm::Key, {&OnCharBrowser}},
    {"OnCharPlaylist", QVHandlerForm::Key, {&OnCharPlaylist}},
    {"OnCharSidelist", QVHandlerForm::Key, {&OnCharSidelist}},
    {"Browser_OnListChanged", QVHandlerForm::Action, {&Browser_OnListChanged}},
    {"OnMenuCommand_Playlist_or_Sidelist", QVHandlerForm::Menu, {{}, &OnMenuCommand_Playlist_or_Sidelist, nullptr}},
    {"OnMenuCommand_Browser", QVHandlerForm::Menu, {{}, &OnMenuCommand_Browser, nullptr}},
    {"showReorderColumnsDialog", QVHandlerForm::Action, {&showReorderColumnsDialog}},
};

}  // namespace

void OnAddEditSingerNameSidelist(int row) {
  QVLOG("OnAddEditSingerNameSidelist row=%d", row);
  QVList* side = sideList();
  if (side == nullptr) return;
  QVString const name = askSingerName(side->getSingerName(row));
  // An empty name leaves the stored one as it is, so this dialog cannot be used to erase a singer.
  if (name.isEmpty()) return;
  side->setSingerName(row, name);
  // The singers list is refreshed after the name is stored, so that it picks up the new one.
  refreshKaraokeSingersList();
}

// The result tells the caller whether the key was used. Tab walks from the browser to the current
// list, then to the side list and back to the browser.
bool OnCharBrowser(int key, int, QVDrawNode*) {
  if (key != kKeyTab && key != kKeyRight) return false;
  focus(currentView());
  return true;
}

bool OnCharPlaylist(int key, int, QVDrawNode*) {
  QVList* current = viewedList();
  QVList* side = sideList();
  // Both lists must exist before any key is taken, including those that merely move the focus.
  if (current == nullptr || side == nullptr) return false;
  switch (key) {
    case kKeyLeft: focus(browserControl()); return true;
    case kKeyRight:
    case kKeyTab: focus(sideView()); return true;
    case kKeyEnter: sendMarkedOrCursorRow(current, side); return true;
    default: return false;
  }
}

bool OnCharSidelist(int key, int, QVDrawNode*) {
  switch (key) {
    case kKeyTab: focus(browserControl()); return true;
    case kKeyLeft: focus(currentView()); return true;
    // Enter is reported as used even when there was no row to move.
    case kKeyEnter: moveFocusedCursorRowToTop(); return true;
    default: return false;
  }
}

void OnMenuCommand_Playlist_or_Sidelist(QVDrawNode* node, int, int id) {
  auto* view = dynamic_cast<QVNodePlaylist*>(node);
  if (view == nullptr) return;
  // Table commands are tried first, so an id present in kListMenuActions does not reach the switch
  // below. An id handled in the switch must therefore stay out of that table.
  if (runMenuAction(kListMenuActions, kListMenuActionCount, id, view)) return;
  QVList* list = view->shownList();
  switch (id) {
    case kListMenuSendToSideList: sendMarkedOrCursorRow(list, sideList()); break;
    case kListMenuSendAllToSideList:
      // The false asks for the whole list, where sendMarkedOrCursorRow passes true for the marked
      // rows.
      if (list != nullptr && sideList() != nullptr) list->addAllLinesToList(sideList(), false);
      break;
    case kListMenuEditSinger:
      if (list != nullptr && list->getMainCursor() >= 0) OnAddEditSingerNameSidelist(list->getMainCursor());
      break;
    // The third argument is the deck, 0 for A and 1 for B; the view is passed along so that the
    // track comes from the list whose menu was opened.
    case kListMenuLoadDeckA: FDeck_LoadFromCursor(-1, 0, 0, view); break;
    case kListMenuLoadDeckB: FDeck_LoadFromCursor(-1, 0, 1, view); break;
    case kListMenuRemoveDeadFiles: view->removeDeadFiles(); break;
    default: QVLOG("menu command not understood (OnMenuCommand_Playlist_or_Sidelist)"); break;
  }
}

void OnMenuCommand_Browser(QVDrawNode* node, int, int id) {
  if (node == nullptr) return;
  if (runMenuAction(kBrowserMenuActions, kBrowserMenuActionCount, id, node)) return;
  QVLOG("menu command not understood (OnMenuCommand_Browser)");
}

void FMainWindowOnDropFiles(int x, int y, wxArrayString const& paths, QVMainFrame* frame) {
  QVLOG("dropped on app (from external app)");
  if (frame == nullptr) return;
  QVNodeManager& manager = frame->nodeManager();
  // Window pixels are scaled to the coordinates in which the skin's nodes are placed; at a ratio
  // of 1.5, x = 400 becomes 600. Comparing unscaled values would pick the wrong list in a resized
  // window.
  float const sx = static_cast<float>(x) * manager.getWindowRatioX();
  float const sy = static_cast<float>(y) * manager.getWindowRatioY();
  int const ix = static_cast<int>(sx);
  int const iy = static_cast<int>(sy);
  QVList* target = nullptr;
  // The current list is tested first and wins where the two areas overlap. A drop outside both
  // also goes to it, through the last branch.
  if (inside(currentView(), ix, iy)) {
    QVLOG("dragging files over PLAYLIST (x=%.1f, y=%.1f)", sx, sy);
    target = latestListOf(currentView());
  } else if (inside(sideView(), ix, iy)) {
    QVLOG("dragging files over SIDELIST (x=%.1f, y=%.1f)", sx, sy);
    target = latestListOf(sideView());
  } else {
    QVLOG("dragging files over (x=%.1f, y=%.1f)", sx, sy);
    target = latestListOf(currentView());
  }
  // A view not given a list yet: the files go to the library, never nowhere.
  if (target == nullptr) {
    auto* lists = dynamic_cast<QVNodeBrowser*>(browserControl());
    if (lists != nullptr) target = lists->getSpecialList(kSpecialListDatabase);
    QVLOG("no list shown where the files were dropped: they go to the library");
  }
  QVDatabase* database = QVDatabase::getInstance();
  for (wxString const& path : paths) {
    QVString const name = QVString::fromUtf8(path.utf8_string());
    // The path is tested in its wx form, while the database takes it as UTF-8. Anything that is
    // not an existing folder is handed over as a file.
    if (wxFileName::DirExists(path)) {
      database->addFolder(name, target, true);
    } else {
      database->addFile(name, target);
    }
  }
}

void wireListViewsAndFileDrops(QVMainFrame* frame) {
  // The controls are found by looking them up in the skin, so this must run once they exist. Each
  // part is skipped on its own if its control, the frame or the drop target is absent.
  if (auto* lists = dynamic_cast<QVNodeBrowser*>(browserControl())) {
    lists->keyHandler = &OnCharBrowser;
    lists->listChangedHandler = &Browser_OnListChanged;
    lists->menuCommandHandler = &browserMenuCommand;
  }
  if (QVNodePlaylist* side = sideView()) side->setAcceptsTracksDrop(true);
  if (frame != nullptr && frame->dropTarget() != nullptr) frame->dropTarget()->dropFilesCallback = &FMainWindowOnDropFiles;
}

// Const objects at namespace scope are private to their source file by default. The extern
// declaration in the included header is what makes this table and its count visible elsewhere.
TQVMenuAction const kListMenuActions[] = {
    {kListMenuPreview, "FPreview", 0, 10, 0},
    {kListMenuHistoryFilterDate, "FHistoryFilterDate", 0, 0, 0},
    {kListMenuAnalyze, "FAnalyzeSongFromCursor", 0, 0, 0},
    {kListMenuAnalyzeAll, "FAnalyzeAllSongsFromList", 0, 0, 0},
    {kListMenuEditInfo, "FEditFileInfo", 0, 0, 0},
    {kListMenuAddDialog, "FAddDialog", -1, -1, -1},
    {kListMenuExport, "FExportList", 0, 0, 0},
    {kListMenuClear, "FClearList", 0, 0, 0},
};
// Taken from the table itself, because the extern declaration gives other files no array size.
int const kListMenuActionCount = static_cast<int>(std::size(kListMenuActions));

// kBrowserMenuExport has the same number, 130, as kListMenuEditSinger, so the browser needs a
// table of its own; merging the two would mix up these commands.
TQVMenuAction const kBrowserMenuActions[] = {{kBrowserMenuExport, "FExportList", 0, 0, 0}};
int const kBrowserMenuActionCount = static_cast<int>(std::size(kBrowserMenuActions));

TQVActionHandlerEntry const* listViewActionHandlers(int& count) {
  count = static_cast<int>(std::size(kHandlers));
  return kHandlers;
}
