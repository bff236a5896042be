// QVNodePlaylist: the skin node ("list") that shows one track list as a scrolling list of
// tracks, in a rich two-line format or in columns under a header. It is the delegate of its
// own QVTableView: the table scrolls, caches and hit-tests, the node answers row counts and
// heights, paints rows, and turns node events into list operations: cursor moves, marking,
// sorting, moving tracks by dragging, key commands and two popup menus.
//
// Threads: events and commands arrive on the main thread, render and row painting run on the
// render thread. Both paths hold the view's own lock around the table, then (inside the list's
// calls) the list's lock: always in that order. The columns have their own lock, never held
// across a call into the table or the list.
//
// Ownership: the table, the column set and the header canvas and texture are the view's; the
// shown list is not. The application fills the handler slots and the menu seams.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "common/QVAtomicPointer.h"
#include "common/QVColorFloat.h"
#include "database/QVList.h"
#include "gui_nodes/QVArtworkCache.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVListColumns.h"
#include "gui_nodes/QVListMenu.h"
#include "gui_nodes/QVTableView.h"

class QVDrawContext;

namespace QVPlaylistSlots {
constexpr int kRow = 2;
constexpr int kDoubleClick = 6;
constexpr int kFocus = 7;
constexpr int kColumnOrder = 11;
constexpr int kKey = 12;
}  // namespace QVPlaylistSlots

// The context menu's unhandled choices: (view, item position, item id).
using TNodeMenuFunc = void (*)(QVDrawNode* view, int position, int id);

class QVNodePlaylist : public QVDrawNode, public QVTableViewDelegate {
 public:
  static constexpr int kDisplayRich = 0;
  static constexpr int kDisplayColumns = 1;
  static constexpr int kSideListAction = 637;
  static constexpr int kHistoryListType = 202;
  static constexpr int kHighlightCount = 11;

  QVNodePlaylist(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId);
  ~QVNodePlaylist() override;

  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;
  void destroyTexture() override;
  bool canHaveKBFocus() override { return true; }

  // The browser's calls.
  void changeList(QVList* list);
  void forceInitWhenNotVisible();
  void setDrawMode(int mode);
  void setDisplayMode(int mode) { requestedDisplayMode_ = mode; }
  void adjustFont(int step, bool relative);
  void setAcceptsTracksDrop(bool on) { acceptsTracksDrop_ = on; }

  // Commands (main thread).
  void moveCursor(int delta);
  void showSortMenu(float x, float y);
  int removeDeadFiles();
  // A "trackid" drag from `source` over (queryOnly) or onto this view.
  bool dropTrack(QVString const& type, int trackId, QVNodePlaylist* source, bool queryOnly);

  // Seams the application fills: the popup menus and the start of a track drag (which goes
  // to the node manager's drag and drop; without one a row drag stays inside the view).
  static TListMenuPresenter menuPresenter;
  using TRowDragStarter = bool (*)(QVNodePlaylist* view, int trackId);
  static TRowDragStarter rowDragStarter;
  void setMenuCommandHandler(TNodeMenuFunc fn) { menuCommandHandler_ = fn; }
  TNodeMenuFunc getMenuCommandHandler() const { return menuCommandHandler_; }

  // Delegate.
  int numberOfRows(QVTableView*) override;
  bool hasFixedRowHeight(QVTableView*) override { return true; }
  int rowHeight(int row, QVTableView*) override;
  void drawRow(QVTableViewRow* row, QVTableView*) override;
  void rowClicked(int row, float x, float y, int button, QVTableView*) override;
  void rowSwiped(int row, QVTableView*) override;

  // Cover pictures (QVNodePlaylist_Artwork.cpp): rich rows ask the cover-art cache; replies
  // come back on the view's own queue and are taken before each frame's drawing.
  void beforeRender(QVTableView*) override;
  void rowFreed(QVTableViewRow* row, QVTableView*) override;
  // The cache the view asks (default: the process-wide one); set before the first frame.
  void setArtworkCache(QVArtworkCache* cache) { artworkCache_ = cache; }
  int artworkSize() const;
  // The browser's reading of the draw mode it set.
  int drawMode() const { return drawMode_; }

  // Read by tests and the application.
  QVList* shownList() const { return list_; }
  QVTableView* tableView() const { return table_.get(); }
  QVListColumns& columns() { return columns_; }
  int displayMode() const { return displayMode_; }
  int rowHeightRich() const { return rowHeight_; }
  int headerHeight() const { return headerHeight_; }
  float fontSize() const { return fontSize_; }
  int fontStep() const { return fontStep_; }
  bool hasKeyboardFocus() const { return hasFocus_; }
  bool rowDragInProgress() const { return rowDragStarted_; }
  // A row's text colour and the colour of the text of the field the list is sorted by.
  void chooseColors(TQVDatabaseTrack const& track, QVColorFloat& text, QVColorFloat& sort) const;
  // The menus as last built, with their enabled states (tests).
  QVListMenuItems const& contextMenuItems() const { return contextMenu_; }
  QVListMenuItems const& sortMenuItems() const { return sortMenu_; }

  QVColorFloat colorFont, colorSort, colorLoaded, colorCursor, colorCursorActive, colorLine1, colorLine2;
  QVColorFloat highlightColors[kHighlightCount];
  QVString fontName = "Arial";

 private:
  // Input.
  bool onPress(float x, float y, int button);
  bool onRelease(float x, float y, int button);
  void onMove(float x, float y);
  void onLeftRelease(float x, float y, int modifiers);
  void markByModifiers(int previousCursor, int modifiers);
  void onFocus(bool gained);
  float tableY(float y) const;
  bool inHeader(float x, float y) const;
  void headerPress(float x);
  void sortBy(TagFieldTypes field);
  int dropTarget(float y);

  // Keys.
  bool onKey(int key, int modifiers);
  void clearMarks();
  void markCursorAndStep(int step);
  void toggleMarkAll();

  // Menus.
  void openHeaderMenu();
  void openContextMenu(float x, float y);
  void buildContextMenu();
  void buildSortMenu();
  void onContextChoice(int position, int id);
  void onSortChoice(int id);
  int presentMenu(QVListMenuItems& items, float x, float y);

  // Drawing.
  void updateTableViewSize();
  void drawRowBackground(QVDrawContext& c, QVTableViewRow* row, bool selected);
  void drawRowListFormat(QVTableViewRow* row);
  void drawRowNewFormat(QVTableViewRow* row);
  // What the table scrolls over in the column format: the columns and room for the scroll bar.
  int columnsContentWidth() const;
  void drawNarrowRowTexts(QVDrawContext& c, int width, TQVDatabaseTrack const& track, QVColorFloat const& text,
                          QVColorFloat const& sort, TagFieldTypes sortField);
  void drawRowTestPattern(QVTableViewRow* row);
  void drawColumnsHeader();
  void requestArtwork(QVTableViewRow* row, TQVDatabaseTrack const& track);
  QVArtworkCache* artworkCache();
  void releaseArtworkReplies();

  // Held around every use of the table, on both threads; never while a menu or a dialog is
  // open, so that the window keeps drawing behind them. Recursive: a handler called from a
  // click may move the cursor.
  std::recursive_mutex viewLock_;
  int fontStep_ = 0;
  int rowHeight_ = 42;
  int baseRowHeight_ = 42;
  float fontSize_ = 12;
  float baseFontSize_ = 12;
  std::atomic<bool> listChanged_{false};
  std::atomic<bool> hasFocus_{false};  // read by row painting
  int drawMode_ = -1;
  int displayMode_ = kDisplayRich;
  std::atomic<int> requestedDisplayMode_{kDisplayRich};
  std::unique_ptr<QVTableView> table_;
  // The shown list: taken over from the pending one by the render thread at a frame's start,
  // read by both threads; the lists themselves outlive the views that show them.
  QVAtomicPointer<QVList> list_;
  std::atomic<QVList*> pendingList_{nullptr};
  QVListMenuItems contextMenu_;
  QVListMenuItems sortMenu_;
  bool rowDragStarted_ = false;
  float pressX_ = 0, pressY_ = 0;
  bool leftHeld_ = false;  // the left button went down on this node and is still down
  float menuX_ = 0, menuY_ = 0;
  bool acceptsTracksDrop_ = false;
  TNodeMenuFunc menuCommandHandler_ = nullptr;

  QVListColumns columns_;
  int headerHeight_ = 19;
  bool pointerInHeader_ = false;
  int resizedColumn_ = -1;
  int widthAtPress_ = 0;
  std::unique_ptr<QVDrawContext> headerCanvas_;
  std::unique_ptr<QVTexture> headerTexture_;

  // --- Drag and drop and the pointer's shape, through the node manager (QVNodePlaylist_DragDrop.cpp) ---
 public:
  // A "trackid" payload dragged over (queryOnly) or dropped onto this view.
  bool dropCallback(TQVDragDropData* data, float x, float y, bool queryOnly) override;

 private:
  // The manager's drag of the row's track, this view as its source (or the test seam).
  bool startRowDrag(int row, int trackId);
  // Column format: the resize cursor over a header border or while resizing, else normal.
  void updateHeaderCursor(float x, float y);

  // --- The column order dialog's calls (QVNodePlaylist_ColumnOrder.cpp; main thread) ---
 public:
  // Every column's title in display order, hidden ones included.
  std::vector<QVString> columnTitles();
  // Moves the column at `index` one place; the rows drawn in the old order are drawn again.
  // False when there is no such move.
  bool moveColumnAndRefresh(int index, bool up);

 private:
  // Cover pictures.
  QVArtworkCache* artworkCache_ = nullptr;
  bool artworkQueueRegistered_ = false;
  QVArtworkReplyQueue artworkReplies_;
};
