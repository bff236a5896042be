/*
 * Carries out the list actions by finding the target list, asking the user where needed, and
 * leaving the row work to QVList. Import and export use the last focused view's list and fall back
 * to the "playlist" view; clearing, removing, moving, shuffling and highlighting use the focused
 * one without a fallback; adding files or folders goes to the "playlist" view. Handlers return
 * quietly when their list, view or browser is absent or a chooser is cancelled. The table pairs
 * handler names with these functions and is handed out by listActionHandlers.
 */
#include "main_dj/actions/QVListActions.h"

#include <iterator>

#include "actions_dj/ActionVocabulary.h"
#include "actions_dj/Translations.h"
#include "common/FileUtils.h"
#include "common/QVLogging.h"
#include "database/QVList.h"
#include "gui/QVChooserDialogs.h"
#include "gui/QVDialogs.h"
#include "gui_nodes/QVNodeBrowser.h"
#include "gui_nodes/QVNodePlaylist.h"
#include "main_dj/actions/QVAppBrowser.h"
#include "main_dj/frame/QVAppGlobals.h"
#include "main_dj/frame/QVAppServices.h"
#include "main_dj/frame/QVSkinControls.h"
#include "main_dj/frame/QVAppState.h"

namespace {

constexpr char kExportFileTypes[] = "List (*.m3u)|*.m3u";
// Starts with the separator because FAddFiles puts the translated label in front of it; label and
// patterns together form the first filter entry.
constexpr char kAddFileTypes[] =
    "|*.mp3;*.wav;*.wma;*.ogg;*.m4a;*.mp4;*.aif;*.aiff;*.flac;*.cda;*.mpg;*.mpe;*.m4v;*.avi;*.asf;*.wmv;*.m2v;*.mkv;"
    "*.flv;*.mpeg;*.mov;*.zip;*.aac;*.divx|MPEG Layer 3 (*.mp3)|*.mp3";
constexpr int kAppendImport = 100;

QVString text(char const* name) { return getTextName(GetTextIndex(name)); }

// Null when there is no "playlist" view, so callers test the result.
QVList* currentList() {
  QVNodePlaylist* view = listViewNode("playlist");
  return view != nullptr ? view->shownList() : nullptr;
}

QVList* lastFocusedList() { return appState().lists.lastFocusedPlaylist != nullptr ? appState().lists.lastFocusedPlaylist->shownList() : nullptr; }

// The cast gives null when there is no browser node or the node is of another type.
QVNodeBrowser* browser() { return dynamic_cast<QVNodeBrowser*>(browserNode()); }

// The chooser asked about the name as typed; a name completed afterwards may hit a file it
// never saw, and a stored list must not be lost without the user saying so.
bool mayWrite(QVString const& chosen, QVString const& path) {
  // Choosing "set.m3u" passes at once, as the chooser has seen that name. Choosing "set" leads to
  // a question only if "set.m3u" exists.
  if (path == chosen || !FileExists(path)) return true;
  QVString message;
  message.printf("%s already exists. Replace it?", path.toStdString().c_str());
  return showConfirmationDialog(message, text("txt_saveas_list_title"));
}

// The list method is a template argument, so one body serves all the row moves and the shuffle,
// with the null check in one place.
template <void (QVList::*Step)()>
void onFocusedList(int, int, int, QVDrawNode*) {
  if (QVList* list = lastFocusedList()) (list->*Step)();
}

TQVActionHandlerEntry const kListHandlers[] = {
    {"FSortList", QVHandlerForm::Action, {&FSortList}},
    {"FImportList", QVHandlerForm::Action, {&FImportList}},
    {"FExportList", QVHandlerForm::Action, {&FExportList}},
    {"FNewList", QVHandlerForm::Action, {&FNewList}},
    {"FDeleteList", QVHandlerForm::Action, {&FDeleteList}},
    {"FAddFiles", QVHandlerForm::Action, {&FAddFiles}},
    {"FAddDir", QVHandlerForm::Action, {&FAddDir}},
    {"FAddDialog", QVHandlerForm::Action, {&FAddDialog}},
    {"FClearList", QVHandlerForm::Action, {&FClearList}},
    {"FRemoveLine", QVHandlerForm::Action, {&FRemoveLine}},
    {"FDragLineUp", QVHandlerForm::Action, {&FDragLineUp}},
    {"FDragLineDown", QVHandlerForm::Action, {&FDragLineDown}},
    {"FDragLineTop", QVHandlerForm::Action, {&FDragLineTop}},
    {"FDragLineBottom", QVHandlerForm::Action, {&FDragLineBottom}},
    {"FShuffle", QVHandlerForm::Action, {&FShuffle}},
    {"FSetHighlightColor", QVHandlerForm::Action, {&FSetHighlightColor}},
    {"FSelectPlaylistTab", QVHandlerForm::Action, {&FSelectPlaylistTab}},
};

}  // namespace

// The fallback lets import and export work before any list has had the focus. The result can still
// be null.
QVList* focusedListForActions() {
  QVList* list = lastFocusedList();
  return list != nullptr ? list : currentList();
}

// Only the comparison uses lower case: "SET.M3U" is returned with its own spelling, while "set"
// becomes "set.m3u".
QVString listExportPath(QVString const& chosen) {
  return chosen.asciiLowercase().contains(QVString(".m3u")) ? chosen : chosen + QVString(".m3u");
}

// The menu opens at the sort button's position, so without that button nothing is shown.
void FSortList(int, int, int, QVDrawNode*) {
  QVDrawNode* button = skinControl(GetActionIndex("list_sort"));
  if (appState().lists.lastFocusedPlaylist == nullptr || button == nullptr) return;
  appState().lists.lastFocusedPlaylist->showSortMenu(button->posX, button->posY);
}

void FImportList(int value, int, int, QVDrawNode*) {
  if (appState().objects.mainFrame == nullptr || listViewNode("playlist") == nullptr) return;
  QVList* target = focusedListForActions();
  if (target == nullptr) return;
  QVNodeBrowser* b = browser();
  // When the target is the search list, the search is stopped before the chooser opens and rows
  // are imported into it.
  if (b != nullptr && target == b->getSpecialList(kSpecialListSearch)) FSearchStop();
  std::vector<QVString> const chosen = showOpenFilesDialog(text("txt_load_list_title"), QVList::kImportFileTypes, false);
  // A value of 100 makes the second argument false and any other value makes it true. The chooser
  // is asked for a single file, so only the first path is used.
  if (!chosen.empty()) target->importList(chosen.front(), value != kAppendImport);
}

void FExportList(int, int, int, QVDrawNode*) {
  QVList* list = focusedListForActions();
  if (list == nullptr) return;
  QVString const chosen = showSaveFileDialog(text("txt_saveas_list_title"), kExportFileTypes);
  // An empty path means the chooser was cancelled; it must be caught here, since listExportPath
  // would turn it into ".m3u".
  if (chosen.isEmpty()) return;
  QVString const path = listExportPath(chosen);
  if (mayWrite(chosen, path)) list->exportList(path);
}

void FNewList(int, int, int, QVDrawNode*) {
  if (QVNodeBrowser* b = browser()) b->addList(QVString());
}

void FDeleteList(int, int, int, QVDrawNode*) {
  if (QVNodeBrowser* b = browser()) b->deleteList(-1, true);
}

void FAddFiles(int, int, int, QVDrawNode*) {
  QVList* list = currentList();
  if (list == nullptr) return;
  QVString const types = text("txt_all_supported_files") + QVString(kAddFileTypes);
  // A cancelled chooser gives no paths, so the loop does not run.
  for (QVString const& path : showOpenFilesDialog(text("txt_addfile_title"), types, true)) list->addFile(path, QVString());
}

void FAddDir(int, int, int, QVDrawNode*) {
  QVList* list = currentList();
  if (list == nullptr) return;
  QVString const folder = showFolderDialog(text("txt_addfolder_title"));
  if (!folder.isEmpty()) list->addFolder(folder, true);
}

void FClearList(int, int, int, QVDrawNode*) {
  QVList* list = lastFocusedList();
  // An empty list returns before the question, so the user is not asked to confirm clearing
  // nothing.
  if (list == nullptr || list->getCount() < 1) return;
  QVLOG_AT("TODO: IMPLEMENT ME");
  if (!showConfirmationDialog(text("txt_confirm_clear_list"), text("txt_confirm_clear"))) return;
  QVLOG_AT("TODO: IMPLEMENT ME");
  list->clear();
}

void FRemoveLine(int, int, int, QVDrawNode*) {
  QVLOG_AT("TODO: IMPLEMENT ME");
  if (QVList* list = lastFocusedList()) list->remove(-1, 0, true);
}

void FDragLineUp(int v, int t, int d, QVDrawNode* n) { onFocusedList<&QVList::dragUp>(v, t, d, n); }
void FDragLineDown(int v, int t, int d, QVDrawNode* n) { onFocusedList<&QVList::dragDown>(v, t, d, n); }
void FDragLineTop(int v, int t, int d, QVDrawNode* n) { onFocusedList<&QVList::dragTop>(v, t, d, n); }
void FDragLineBottom(int v, int t, int d, QVDrawNode* n) { onFocusedList<&QVList::dragBottom>(v, t, d, n); }
void FShuffle(int v, int t, int d, QVDrawNode* n) {
  // The cast selects the form of shuffle without arguments, which is the one onFocusedList can
  // call.
  onFocusedList<static_cast<void (QVList::*)()>(&QVList::shuffle)>(v, t, d, n);
}

void FSetHighlightColor(int, int tag, int, QVDrawNode*) {
  if (QVList* list = lastFocusedList()) list->setHighlight(tag, -1);
}

// Does nothing, but keeps the name in the handler table bound to a function.
void FSelectPlaylistTab(int, int, int, QVDrawNode*) {}

// The table has static storage, so the returned pointer stays valid while the program runs, and
// the count follows the array when entries are added.
TQVHandlerTable listActionHandlers() { return {kListHandlers, static_cast<int>(std::size(kListHandlers))}; }
