// Moving rows within a list: moveTo for drag and drop, and the four drags of the main
// cursor's row. Each runs whole under the list's lock.
#include <algorithm>

#include "database/QVList.h"

void QVList::moveTo(int from, int to) {
  if (from == to) return;
  {
    QVExclusiveLock guard(lock_);
    if (!isRow(from)) return;
    // One step under one lock, and only this row moves: marked rows stay where they are and
    // keep their marks, and no reader sees the list without the row.
    TQVListTrack row = std::move(rows_[from]);
    orderBeforeSort_.clear();
    // The next cursor stays on its row, the moved one included.
    int next = nextCursor_;
    bool nextOnMovedRow = next == from;
    if (next > from) --next;
    rows_.erase(rows_.begin() + from);
    if (to < 0 || to >= static_cast<int>(rows_.size())) to = static_cast<int>(rows_.size());
    if (!nextOnMovedRow && next >= to) ++next;
    rows_.insert(rows_.begin() + to, std::move(row));
    nextCursor_.store(nextOnMovedRow ? to : next, std::memory_order_relaxed);
    scrollPending.store(true, std::memory_order_relaxed);
  }
  notifyRowsChanged();
}

// The four drags differ only in where the row goes: the rows it passes shift one place
// towards where it was, and the next cursor stays on its row wherever that row goes.
void QVList::dragMainCursorRow(DragTarget where) {
  {
    QVExclusiveLock guard(lock_);
    int c = mainCursor_;
    int last = static_cast<int>(rows_.size()) - 1;
    if (!isRow(c)) return;
    int to = where == DragTarget::up ? c - 1 : where == DragTarget::down ? c + 1 : where == DragTarget::top ? 0 : last;
    if (to == c || !isRow(to)) return;
    // The order from before a sort is kept through a drag: reset puts the row back there.
    if (to < c) {
      std::rotate(rows_.begin() + to, rows_.begin() + c, rows_.begin() + c + 1);
      orderBeforeSort_.rowsRotated(to, c, c + 1);
    } else {
      std::rotate(rows_.begin() + c, rows_.begin() + c + 1, rows_.begin() + to + 1);
      orderBeforeSort_.rowsRotated(c, c + 1, to + 1);
    }
    int next = nextCursor_;
    if (next == c) {
      next = to;
    } else if (to < c && next >= to && next < c) {
      ++next;
    } else if (to > c && next > c && next <= to) {
      --next;
    }
    nextCursor_.store(next, std::memory_order_relaxed);
    mainCursor_.store(to, std::memory_order_relaxed);
    scrollPending.store(true, std::memory_order_relaxed);
  }
  notifyRowsChanged();
}

void QVList::dragUp() { dragMainCursorRow(DragTarget::up); }

void QVList::dragDown() { dragMainCursorRow(DragTarget::down); }

void QVList::dragTop() { dragMainCursorRow(DragTarget::top); }

void QVList::dragBottom() { dragMainCursorRow(DragTarget::bottom); }
