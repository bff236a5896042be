// QVNodeBrowser: the skin control "browser", the library browser beside the track list. It
// shows a tree of sources (the Database, the special lists, the user's lists, favourite
// folders, the folders and mounted volumes, and one branch per plug-in), owns every track list
// it shows that way, puts the list of the selected line into the main track list view, fills
// its folder list from the selected folder, offers a context menu per kind of line, keeps the
// favourites and their file, runs the library search into its search list and takes tracks
// dropped from a list view onto a list line. Its rows are drawn by a QVTableView for which it
// is the data source and painter.
//
// Threads: events, menus, dialogs and the application's calls arrive on the main thread;
// render, row painting and the per-frame deferred work run on the render thread. Both paths
// hold the browser's own (recursive) lock around the tree, the tables and the table view; it
// is never held while a dialog or a menu is open, so the window keeps drawing behind them.
//
// Ownership: the browser owns its tree, table view, plug-ins, favourites and every list of
// its list table (registered in the list registry while they live). The two list views are
// the node manager's.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "common/UnreadableFile.h"
#include "common/QVColorFloat.h"
#include "gui_nodes/CTree.h"
#include "gui_nodes/QVBrowserLine.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVListMenu.h"
#include "gui_nodes/QVTableView.h"

class QVBrowserPlugin;
class QVDatabase;
class QVNodePlaylist;
class QViTunes;

// Where the browser looks on this system; the defaults are the user's folders and the
// process-wide library, tests give their own.
struct QVBrowserSetup {
  QVString homeFolder;     // with a trailing '/'
  QVString desktopFolder;  // the desktop's folder (XDG), no trailing '/'
  QVString mountTable;     // a file in the mount table's format; "" = the system's
  QViTunes* iTunes = nullptr;       // null: the process-wide iTunes library
  QVDatabase* database = nullptr;   // null: the process-wide database
  static QVBrowserSetup fromSystem();
};

class QVNodeBrowser : public QVDrawNode, public QVTableViewDelegate {
 public:
  static constexpr int kMaxLists = 4096;
  static constexpr int kMaxFavorites = 128;
  static constexpr int kMaxPlugins = 8;
  static constexpr int kITunesPluginSlot = 1;
  // moveCursor's jumps to the last (+) and first (-) line.
  static constexpr int kCursorJump = 100;
  // Context menu command ids.
  enum Command {
    kCmdNewList = 100,
    kCmdDeleteList = 110,
    kCmdRenameList = 120,
    kCmdExportList = 130,
    kCmdAddFavorite = 200,
    kCmdRemoveFavorite = 210,
    kCmdAddFolderToDatabase = 300,
    kCmdNewListFromFolder = 400,
    kCmdReserved500 = 500,
    kCmdReserved510 = 510,
  };

  using TMenuCommandFunc = void (*)(QVNodeBrowser* browser, int itemIndex, int command);

  QVNodeBrowser(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId,
                QVBrowserSetup const& setup = QVBrowserSetup::fromSystem());
  ~QVNodeBrowser() override;

  void setNodePlaylist(QVNodePlaylist* listView, QVNodePlaylist* sideListView);

  // Node.
  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;
  void destroyTexture() override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;
  bool canHaveKBFocus() override { return true; }
  bool dropCallback(TQVDragDropData* data, float x, float y, bool queryOnly) override;

  // Lists. Node id -1 means the cursor line.
  int addList(QVString name, int* outNodeId = nullptr);
  void deleteList(int nodeId, bool confirm);
  void renameList(int nodeId, QVString name);
  QVList* loadListCallback(QVString const& name, int listType, int listSubtype);
  QVList* getSpecialList(ESpecialListType type);
  int getSpecialListNo(ESpecialListType type);
  ESpecialListType getSpecialListType(int listNo);
  int getListNoFromNodeId(int nodeId);
  int AddNewList(QVString name, bool persist, int parentNode, TBrowserLine* line, bool expanded, int* outNodeId,
                 int listType, int listSubtype, ESpecialListType specialType,
                 std::shared_ptr<QVBrowserCustomData> customData);

  // Tree and cursor.
  void ExpandNode(int nodeId);
  void expandAtCursor() { ExpandNode(-1); }
  void SelectNode(int nodeId);
  void moveCursor(int delta);
  void MakeDisplayedLineVisible(int line);
  void ExpandAllParentNodesInPathToNode(int nodeId);
  void forceInitWhenNotVisible();
  void RescanDisks();
  // What the main list shows, as words a later run can find it by: "library", "history",
  // "list:" and a user list's name, "folder:" and a folder's path. A list that does not outlive
  // the run (search results, a plug-in's lines) is told as "library".
  QVString shownListKey();
  // Shows the list the words name, taking the place of the first frame's choice; false, with
  // nothing changed, when it no longer exists.
  bool showListByKey(QVString const& key);

  // Favourites (QVNodeBrowser_Favorites.cpp).
  void addFavorite(QVString name, QVString path, int type, int unused, int silent);
  void removeFavorite(QVString path, int nodeId);
  void loadFavorites(QVString const& file);
  void saveFavorites(QVString const& file);

  // Search, plug-in hooks, stored expanded states (QVNodeBrowser_Search.cpp).
  void search(QVString const& text, bool wordWise, bool streamingService);
  void exitSearch(bool toDatabase);
  void loadPluginsPre();
  void loadPluginsPost();
  void closePluginsPre();
  void closePluginsPost();
  int getPluginNodeId(TKnownBrowserPluginId id);
  // Puts a plug-in into a slot (replacing and deleting what was there) and builds its branch.
  void installPlugin(int slot, std::unique_ptr<QVBrowserPlugin> plugin);
  void removePlugin(TKnownBrowserPluginId id);
  void expandOrCollapseSpecialNode(ESpecialNodeType type, bool expand);
  bool getIsSpecialNodeExpanded(ESpecialNodeType type);

  // Menus (QVNodeBrowser_Menu.cpp). The items of a line type's context menu (empty: none);
  // the presenter shows them and answers the chosen position (-1: none).
  static QVListMenuItems menuItemsForLineType(int lineType);
  static TListMenuPresenter menuPresenter;
  void popupMenuDependingOnElement(float x, float y);
  void menuItemCallback(int itemIndex, int command);

  // Delegate.
  int numberOfRows(QVTableView*) override;
  bool hasFixedRowHeight(QVTableView*) override { return true; }
  int rowHeight(int, QVTableView*) override { return lineHeight; }
  void drawRow(QVTableViewRow* row, QVTableView* table) override;
  void rowClicked(int row, float x, float y, int button, QVTableView* table) override;
  void rowSwiped(int, QVTableView*) override {}

  // Handlers the application stores.
  TNodeActionFunc focusHandler = nullptr;
  TNodeActionFunc listChangedHandler = nullptr;
  TNodeKeyFunc keyHandler = nullptr;
  TMenuCommandFunc menuCommandHandler = nullptr;

  // Read by the application and tests.
  int getDisplayCount();
  TBrowserDisplayLine getDisplayLine(int index);
  int getCursorLine() const { return cursorLine; }
  int getListCount() const { return listCount; }
  TBrowserListSlot getListSlot(int listNo);
  bool getTreeNode(int nodeId, TBrowserLine& line, bool& expanded);
  CTree<TBrowserLine>& getTree() { return tree; }
  int getFavoriteCount() const;
  TBrowserFavorite const* getFavorite(int index) const;
  QVBrowserPlugin* getPlugin(int slot) const { return slot >= 0 && slot < kMaxPlugins ? plugins[slot].get() : nullptr; }
  QVTableView* getTableView() const { return tableView.get(); }
  int getNodeBeforeSearch() const { return nodeBeforeSearch; }
  // A line's display index, -1 when it has none.
  int findDisplayLine(int nodeId);

  // Look.
  QVString fontName = "Arial";
  float fontSize = 14;
  int lineHeight = 28;
  QVColorFloat fontColor, cursorColor, cursorColorActive, lineColor1, lineColor2;
  int iconX = -1, iconY = -1, iconSize = 16, iconSpace = 0;

  int rootNode = -1, databaseNode = -1, finderNode = -1, favoritesNode = -1, specialListsNode = -1,
      userListsNode = -1, historyNode = -1, automixNode = -1, searchNode = -1;
  int automixListNo = -1;

 private:
  using Hold = std::lock_guard<std::recursive_mutex>;

  void InitialSystemScan();
  void addStartupLine(int& node, char const* name, int type, int parent, int icon, int iconExpanded, bool expandable,
                      int listType, bool persist, ESpecialListType specialType);
  void addFolderLine(int parent, QVString const& name, QVString const& path, int type);
  void rebuildDisplay();
  static void collectLine(TBrowserLine const& line, int id, int depth, bool expanded, void* user);
  bool displayNodeAt(int nodeId, int& index);
  void expandLine(int index);
  bool loadFolderChildren(int nodeId, TBrowserLine& line);
  void showInMainView(int listNo, int drawMode);
  void fillFinderList(QVString const& path);
  void showAutomixInSideList();
  int userListNamed(QVString const& name);
  int folderLineFor(QVString const& path);
  bool showFolder(QVString const& path);
  int nodeOrCursor(int nodeId);
  bool onKey(int key, int modifiers);
  bool onRightRelease(float x, float y);
  void drawBrowserIcon(QVDrawContext& c, TBrowserDisplayLine const& line, float x, float y);
  int specialNodeId(ESpecialNodeType type);
  QVDatabase* database() const;
  void deleteListSlot(int listNo);

  QVBrowserSetup setup_;
  std::recursive_mutex lock_;
  std::unique_ptr<QVTableView> tableView;
  int cursorLine = -1;
  int shownListNo = -1;   // the slot the main view was last given
  QVString finderPath;    // the folder the Folders list was last filled from
  int pendingSelectNode = -1;
  bool hasFocus = false;
  QVNodePlaylist* listView = nullptr;
  QVNodePlaylist* sideListView = nullptr;
  bool firstShowPending = false;
  QVString homeFolder;
  // Grows with the visible lines: a folder with many thousands of sub-folders still shows.
  std::vector<TBrowserDisplayLine> displayLines;
  CTree<TBrowserLine> tree;
  bool treeChanged = true;
  TBrowserListSlot lists[kMaxLists];
  int listCount = 0;
  int nodeBeforeSearch = -1;
  std::unique_ptr<QVBrowserPlugin> plugins[kMaxPlugins];
  std::unique_ptr<TBrowserFavorite> favorites[kMaxFavorites];
  QVString unreadableFavoritesFile_;  // the last favourites file that did not load
  QVUnreadableFile unreadableFavorites_{"favourites"};  // tells the user, keeps a copy before a save
};
