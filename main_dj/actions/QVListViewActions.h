// What the track list views and the browser do with keys, double-clicks, focus, their context
// menus and a change of list, and where files dragged onto the window from other programs go.
// Rows go from the current list to the side list; karaoke tracks ask for a singer's name.
//
// Threads: main thread only. The lists lock themselves.
#pragma once

#include "main_dj/actions/QVActionHandlerRegistry.h"

class QVDrawNode;
class QVMainFrame;
class wxArrayString;

// Context-menu ids of the list views.
enum EListMenuCommand {
  kListMenuPreview = 100,
  kListMenuSendToSideList = 120,
  kListMenuSendAllToSideList = 121,
  kListMenuHistoryFilterDate = 125,
  kListMenuEditSinger = 130,
  kListMenuLoadDeckA = 200,
  kListMenuLoadDeckB = 201,
  kListMenuAnalyze = 300,
  kListMenuAnalyzeAll = 301,
  kListMenuEditInfo = 400,
  kListMenuRemoveDeadFiles = 510,
  kListMenuAddDialog = 520,
  kListMenuExport = 525,
  kListMenuClear = 530,
};
inline constexpr int kBrowserMenuExport = 130;

// A menu command that runs an action of another area, by its name in the handler tables,
// with the arguments it is called with.
struct TQVMenuAction {
  int command;
  char const* handler;
  int value, tag, deck;
};
// The list views' menu commands that run named actions (the others the views do themselves),
// and the browser's commands that come back to the application.
extern TQVMenuAction const kListMenuActions[];
extern int const kListMenuActionCount;
extern TQVMenuAction const kBrowserMenuActions[];
extern int const kBrowserMenuActionCount;

void OnAddEditSingerNameSidelist(int row);
bool OnCharBrowser(int key, int modifiers, QVDrawNode* node);
bool OnCharPlaylist(int key, int modifiers, QVDrawNode* node);
bool OnCharSidelist(int key, int modifiers, QVDrawNode* node);
void OnMenuCommand_Playlist_or_Sidelist(QVDrawNode* view, int position, int id);
void OnMenuCommand_Browser(QVDrawNode* node, int position, int id);

// Files dropped on the window at window pixel (x, y): the list under the point (the side
// list's area, else the current list) queues each file, and each folder with its subfolders,
// to be added. Nothing is opened or run.
void FMainWindowOnDropFiles(int x, int y, wxArrayString const& paths, QVMainFrame* frame);
// Start-up's second binding step: the browser takes its key, list-change and menu handlers
// (it keeps them in fields of its own, not in the slots binding fills), the side list view
// takes track drops and the window's drop target reaches FMainWindowOnDropFiles.
void wireListViewsAndFileDrops(QVMainFrame* frame);

TQVActionHandlerEntry const* listViewActionHandlers(int& count);
