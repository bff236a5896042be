/*
 * Keeps an on or off state for each cell and draws the cells that are on or under the pointer.
 * Mouse events store the pointer and the clicked cell in atomics, and render loads them each frame
 * and works out the hovered cell itself. A press only records and reports the cell; the cell's
 * state changes through setCell alone. Without a cell-over sprite, hover looks like a cell that is
 * on; with one, the sprite marks both the hovered and the last clicked cell.
 */
#include "gui_nodes/QVNodeGrid.h"

#include <algorithm>
#include <cmath>

#include "common/QVParameterList.h"
#include "gui_nodes/QVSpriteDraw.h"
#include "opengl_directx/QVTexture.h"

QVNodeGrid::QVNodeGrid(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId)
    : QVDrawNode(manager, parent, scale, id, deck, callbackId) {}

void QVNodeGrid::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  if (attributes == nullptr) return;
  // At least one row and column remain whatever the skin says, and the upper limit keeps a column
  // from running into the next row's slots in cells_.
  rows_ = std::clamp(attributes->GetInt("totalrows", 2), 1, kMaxCells);
  columns_ = std::clamp(attributes->GetInt("totalcolumns", 2), 1, kMaxCells);
  cellOver_.x = attributes->GetFloat("celloverx", 0);
  cellOver_.y = attributes->GetFloat("cellovery", 0);
  cellOver_.w = attributes->GetFloat("celloverw", 0);
  cellOver_.h = attributes->GetFloat("celloverh", 0);
  cellOver_.offsetX = attributes->GetFloat("celloveroffsetx", 0);
  cellOver_.offsetY = attributes->GetFloat("celloveroffsety", 0);
  cellOver_.spaceX = attributes->GetFloat("celloverspacex", 0);
  cellOver_.spaceY = attributes->GetFloat("celloverspacey", 0);
}

bool QVNodeGrid::inGrid(int row, int column) const {
  return row >= 0 && row < rows_ && column >= 0 && column < columns_;
}

bool QVNodeGrid::getCell(int row, int column) const {
  // Each row takes kMaxCells slots however many columns are in use, so a cell keeps its slot when
  // the skin changes the grid's size. Cells outside the present grid read as off.
  return inGrid(row, column) && cells_[row * kMaxCells + column].load(std::memory_order_relaxed) != 0;
}

// A point on the right or bottom edge belongs to the last cell, not to one past the grid.
QVNodeGrid::Cell QVNodeGrid::cellAt(float x, float y) const {
  Cell cell;
  // With 4 columns of 25, x = 60 gives column 2, and x = 100 gives 4, which is cut to 3. A
  // negative x leaves the column at its initial value.
  if (x >= 0) cell.column = std::min(static_cast<int>(std::floor(x / cellWidth())), columns_ - 1);
  if (y >= 0) cell.row = std::min(static_cast<int>(std::floor(y / cellHeight())), rows_ - 1);
  return cell;
}

// The row goes out as the value and the column in the place where the button-up report passes the
// deck.
void QVNodeGrid::reportCell(Cell cell) { handler(QVGridSlots::kCell).callAction(cell.row, callbackId, cell.column, this); }

void QVNodeGrid::setCell(int row, int column, bool on, bool notify) {
  if (!inGrid(row, column)) return;
  cells_[row * kMaxCells + column].store(on ? 1 : 0, std::memory_order_relaxed);
  if (notify) reportCell({row, column});
}

void QVNodeGrid::clickOnCell(int row, int column) {
  if (!inGrid(row, column)) return;
  // Has the effect of a press on the cell without moving the stored pointer, so the hover stays
  // where it was.
  clicked_.store({row, column}, std::memory_order_relaxed);
  reportCell({row, column});
}

bool QVNodeGrid::executeAction(int code, int, float x, float y, int button, int, int, int, int, int, wchar_t, int) {
  // Relies on the order of the codes: those after kNodeCursorMoves, and any event while hidden,
  // are left to others.
  if (shown == 0 || code > kNodeCursorMoves) return false;
  switch (code) {
    case kNodeButtonDown:
      if (button == 0) {
        mouse_.store({x, y}, std::memory_order_relaxed);
        Cell const cell = cellAt(x, y);
        clicked_.store(cell, std::memory_order_relaxed);
        reportCell(cell);
      }
      break;
    case kNodeButtonUp:
      if (button == 0) handler(QVGridSlots::kLeftUp).callAction(-1, callbackId, deck, this);
      break;
    case kNodeCursorEnters:
    case kNodeCursorMoves:
      mouse_.store({x, y}, std::memory_order_relaxed);
      break;
    case kNodeCursorLeaves:
      // Hover has no flag of its own; render derives it from this position, so leaving has to
      // overwrite it.
      mouse_.store({}, std::memory_order_relaxed);
      break;
    default:
      break;
  }
  return true;
}

void QVNodeGrid::drawCellOver(Cell cell) const {
  if (!cell.valid()) return;
  // The marks have their own spacing, independent of the cell size. With offsetX 2, spaceX 1 and w
  // 20, column 3 starts at posX + 2 + 63.
  float const x = posX + cellOver_.offsetX + (cellOver_.spaceX + cellOver_.w) * static_cast<float>(cell.column);
  float const y = posY + cellOver_.offsetY + (cellOver_.spaceY + cellOver_.h) * static_cast<float>(cell.row);
  drawSkinSprite(cellOver_.x, cellOver_.y, cellOver_.w, cellOver_.h, x, y);
}

void QVNodeGrid::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  drawNodeBackground(*this, upX, upY);
  Pointer const mouse = mouse_.load(std::memory_order_relaxed);
  Cell const hover = cellAt(mouse.x, mouse.y);
  bool const hasCellOver = cellOver_.present();
  float const cw = cellWidth();
  float const ch = cellHeight();
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      bool const hovered = !hasCellOver && row == hover.row && column == hover.column;
      if (!getCell(row, column) && !hovered) continue;
      float const dx = static_cast<float>(column) * cw;
      float const dy = static_cast<float>(row) * ch;
      // The skin holds a picture of the whole grid switched on, and each cell cuts its own part
      // from it. With cells of 10 by 10, row 1, column 2 is taken from 20 right and 10 below selX,
      // selY and lands at the same distance from the node's corner.
      drawSkinSprite(selX + dx, selY + dy, cw, ch, posX + dx, posY + dy);
    }
  }
  if (hasCellOver) {
    drawCellOver(hover);
    drawCellOver(clicked_.load(std::memory_order_relaxed));
  }
  QVDrawNode::render(dt);
}
