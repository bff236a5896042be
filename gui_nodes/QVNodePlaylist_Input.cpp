// Pointer, wheel and focus events of the track list view: cursor and marking, row drags that
// move tracks, kinetic scrolling through the table, and the column header's sort and resize.
#include <algorithm>
#include <cmath>

#include "common/QVLogging.h"
#include "database/QVDatabase.h"
#include "gui_nodes/QVKeyCodes.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"

namespace {
constexpr int kModShiftMask = kModShift;
constexpr int kInputCommandMask = kModCtrl | 16;  // Ctrl stands for the command key here
constexpr float kDragStartPx = 2;
constexpr float kAutoScrollEdge = 64;
constexpr float kAutoScrollReach = 16;
constexpr int kToggle = -1;  // QVList::insert: flip the mark
constexpr float kScrollZone = 0.75f;  // of the width: right of it a drag scrolls
}  // namespace

float QVNodePlaylist::tableY(float y) const { return displayMode_ == kDisplayColumns ? y - headerHeight_ : y; }

bool QVNodePlaylist::inHeader(float x, float y) const {
  return displayMode_ == kDisplayColumns && x >= 0 && x <= width && y >= 0 && y <= headerHeight_;
}

bool QVNodePlaylist::executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int,
                                   int, int, wchar_t, int) {
  // The table is used under the view's lock; menus and dialogs open outside it.
  std::unique_lock<std::recursive_mutex> hold(viewLock_, std::defer_lock);
  switch (code) {
    case kNodeButtonDown:
      hold.lock();
      return onPress(x, y, button);
    case kNodeButtonUp:
      if (button == 0) {
        hold.lock();
        onLeftRelease(x, y, modifiers);
        leftHeld_ = false;
        hold.unlock();
      }
      return onRelease(x, y, button);
    case kNodeDoubleClick:
      handler(QVPlaylistSlots::kDoubleClick).callAction(list_ ? list_->getMainCursor() : -1, callbackId, deck, this);
      return true;
    case kNodeCursorEnters:
      hold.lock();
      if (table_) table_->actionEnter();
      return true;
    case kNodeCursorLeaves:
      hold.lock();
      if (table_) table_->actionLeave();
      if (manager != nullptr) manager->changeCursor(kCursorDefault);
      return true;
    case kNodeCursorMoves:
      hold.lock();
      onMove(x, y);
      return true;
    case kNodeWheelVertical:
      hold.lock();
      if (table_) table_->actionScrollV((float)value);
      return true;
    case kNodeWheelHorizontal:
      hold.lock();
      if (table_) table_->actionScrollH((float)value);
      return true;
    case kNodeKey:
      return onKey(key, modifiers);
    case kNodeFocusGained:
    case kNodeFocusLost:
      onFocus(code == kNodeFocusGained);
      return true;
    default:
      return false;
  }
}

bool QVNodePlaylist::onPress(float x, float y, int button) {
  pointerInHeader_ = inHeader(x, y);
  if (button == 1) {
    // A right press makes the row under the pointer the cursor row at once.
    if (!pointerInHeader_ && table_) {
      table_->actionPress(x, tableY(y), 1);
      table_->actionRelease(x, tableY(y), 1);
    }
  } else if (button == 0) {
    if (pointerInHeader_)
      headerPress(x);
    else if (table_)
      table_->actionPress(x, tableY(y), 0);
    pressX_ = x;
    pressY_ = y;
    leftHeld_ = true;
  }
  return true;
}

bool QVNodePlaylist::onRelease(float x, float y, int button) {
  if (button == 1) {
    menuX_ = posX + x;
    menuY_ = posY + y;
    if (pointerInHeader_)
      openHeaderMenu();
    else
      openContextMenu(x, y);
  }
  pointerInHeader_ = false;
  return true;
}

void QVNodePlaylist::headerPress(float x) {
  int column = -1, border = -1, w = 0;
  TagFieldTypes field = TagFieldTypes::numb;
  columns_.getColumnToResizeOrSort(x, table_ ? table_->getScrollOffsetH() : 0, column, border, &field, &w);
  if (border < 0) {
    if (column >= 0 && !columns_.sortBlocked() && list_) sortBy(field);
  } else if (!columns_.resizeBlocked()) {
    resizedColumn_ = border;
    widthAtPress_ = w;
  }
}

void QVNodePlaylist::sortBy(TagFieldTypes field) {
  // On the database's worker, never on this thread: a long list takes a while, and the rows
  // show the new order once it is ready. The same field again reverses the order, as the list
  // stands when the worker comes to it; the row number column puts the unsorted order back.
  QVDatabase::getInstance()->requestSort(list_, field, QVDatabase::SortOrder::reverseWhenSorted);
}

void QVNodePlaylist::onMove(float x, float y) {
  updateHeaderCursor(x, y);
  if (displayMode_ == kDisplayColumns && resizedColumn_ >= 0) {
    columns_.resizeColumn(resizedColumn_, (int)(x - pressX_ + widthAtPress_));
    return;
  }
  if (!leftHeld_ || !table_ || pointerInHeader_) return;
  float const ty = tableY(y);
  if (table_->isDraggingThumbH() || table_->isDraggingThumbV()) {
    table_->actionMove(x, ty);
  } else if (rowDragStarted_) {
    double const at = table_->getScrollPosition();
    if (y > -kAutoScrollReach && y < height + kAutoScrollReach && at > 0 && at < 1) {
      if (y < kAutoScrollEdge)
        table_->actionScrollV(y - kAutoScrollEdge);
      else if (y > height - kAutoScrollEdge)
        table_->actionScrollV(y - (height - kAutoScrollEdge));
    }
  } else if (x < kScrollZone * width &&
             (std::fabs(x - pressX_) > kDragStartPx || std::fabs(y - pressY_) > kDragStartPx)) {
    int row = -1, yInRow = 0;
    table_->getRowAtPixelFromDisplay((int)tableY(pressY_), row, yInRow);
    TQVListTrack data;
    if (row < 0 || !list_ || !list_->getRowData(row, &data)) return;
    list_->setMainCursor(row, false, true);
    rowDragStarted_ = startRowDrag(row, data.id);
  } else {
    table_->actionMove(x, ty);
  }
}

// Where a dragged row lands: before the row under the pointer, or after it when the pointer
// is in its lower half; below the last row means the end of the list.
int QVNodePlaylist::dropTarget(float y) {
  // The node's last pixel row belongs to the table's last one.
  float const ty = std::min(tableY(y), (float)table_->getHeight() - 1);
  int row = -1, yInRow = 0;
  table_->getRowAtPixelFromDisplay((int)ty, row, yInRow);
  int const count = list_->getCount();
  if (row < 0) {
    bool const belowRows = ty >= 0 && ty + table_->getVerticalOffset() >= table_->getAllDataDisplayHeight();
    row = belowRows ? count - 1 : 0;
    yInRow = belowRows ? rowHeight(row, table_.get()) : 0;
  }
  QVLOG("dropped on row %d (offset %d)", row, yInRow);
  int const target = row + (yInRow > rowHeight(row, table_.get()) / 2 ? 1 : 0);
  return std::min(target, count);
}

void QVNodePlaylist::onLeftRelease(float x, float y, int modifiers) {
  if (pointerInHeader_) {
    resizedColumn_ = -1;
    return;
  }
  bool const thumb = table_ && (table_->isDraggingThumbH() || table_->isDraggingThumbV());
  bool const wasDrag = rowDragStarted_;
  int const previousCursor = list_ ? list_->getMainCursor() : -1;
  int target = -1;
  if (table_ && !thumb && wasDrag && list_ && x >= 0 && x <= width && y >= 0 && y <= height) {
    target = dropTarget(y);
    int const from = list_->getMainCursor();
    // The list counts the target after taking the row out; a row moving down must land
    // where it was dropped, so the place it leaves is taken off first.
    int const to = from >= 0 && target > from ? target - 1 : target;
    if (from >= 0 && to != from) list_->moveTo(from, to);
    target = to;
  }
  rowDragStarted_ = false;
  if (table_) table_->actionRelease(x, tableY(y), 0);
  if (target >= 0) list_->setMainCursor(target, false, true);
  if (!thumb && !wasDrag && list_) markByModifiers(previousCursor, modifiers);
  resizedColumn_ = -1;
}

void QVNodePlaylist::markByModifiers(int previousCursor, int modifiers) {
  int const cursor = list_->getMainCursor();
  int const marked = list_->getTotalInserted();
  if (modifiers & kInputCommandMask) {
    if (marked == 0 && previousCursor >= 0) list_->insert(previousCursor, kToggle);
    if (cursor >= 0) list_->insert(cursor, kToggle);
  } else if (modifiers & kModShiftMask) {
    if (cursor < 0) return;
    int from = previousCursor < 0 ? cursor : std::min(previousCursor, cursor);
    int to = previousCursor < 0 ? cursor : std::max(previousCursor, cursor);
    if (marked > 0) {
      from = std::min(list_->getFirstInsertedLine(), cursor);
      to = std::max(list_->getLastInsertedLine(), cursor);
    }
    list_->insertLines(from, to, 1);
  } else if (marked > 0) {
    list_->insertAll(true);
  }
}

void QVNodePlaylist::onFocus(bool gained) {
  hasFocus_ = gained;
  if (list_) {
    list_->refreshPending = true;
    list_->scrollPending = false;
  }
  handler(QVPlaylistSlots::kFocus).callAction(gained ? 1 : 0, callbackId, deck, this);
}
