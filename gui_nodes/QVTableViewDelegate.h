// QVTableViewDelegate: what a QVTableView asks of the node that owns it. The table knows
// nothing of the data; the delegate answers row counts and heights and paints a row into the
// record's canvas. It is called on the render thread (painting, beforeRender, rowFreed) and
// on the owner's event path (clicks, swipes), and must answer numberOfRows and rowHeight
// consistently within one frame.
#pragma once

class QVTableView;
struct QVTableViewRow;

class QVTableViewDelegate {
 public:
  virtual ~QVTableViewDelegate() = default;
  virtual int numberOfRows(QVTableView* table) = 0;
  virtual bool hasFixedRowHeight(QVTableView* table) = 0;
  virtual int rowHeight(int row, QVTableView* table) = 0;
  virtual void drawRow(QVTableViewRow* row, QVTableView* table) = 0;
  // x from the table's left edge, y from the row's top; button 0 left, 1 right, 2 middle.
  virtual void rowClicked(int row, float x, float y, int button, QVTableView* table) = 0;
  virtual void rowSwiped(int row, QVTableView* table) = 0;
  // Once per frame after the rows are cached and before they are drawn.
  virtual void beforeRender(QVTableView*) {}
  // The record leaves the visible set for the free pool.
  virtual void rowFreed(QVTableViewRow*, QVTableView*) {}
};
