// QVNodeGrid: the skin's "grid" element, rows x columns of on/off cells (pads, step buttons)
// drawn from the skin image's sel sprite. A press reports the cell under the pointer; the
// application switches cells and may mark one as clicked. An optional cell-over sprite marks
// the hovered and the clicked cell. Events on the main thread; setCell and clickOnCell from
// the script layer's thread; rendering on the render thread. Cells, the clicked cell and the
// pointer are atomics (the clicked cell and the pointer each one pair) so no lock is needed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "gui_nodes/QVDrawNode.h"

namespace QVGridSlots {
// Called as (row, callback id, column, node): the column takes the deck's place.
constexpr int kCell = 1;
constexpr int kLeftUp = 2;
}  // namespace QVGridSlots

class QVNodeGrid : public QVDrawNode {
 public:
  // The cell table's side; a skin asking for more rows or columns gets this many.
  static constexpr int kMaxCells = 32;

  QVNodeGrid(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId);

  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;

  // Both ignore a cell outside the grid.
  void setCell(int row, int column, bool on, bool notify);
  void clickOnCell(int row, int column);

  bool getCell(int row, int column) const;
  int getRows() const { return rows_; }
  int getColumns() const { return columns_; }
  int getClickedRow() const { return clicked_.load(std::memory_order_relaxed).row; }
  int getClickedColumn() const { return clicked_.load(std::memory_order_relaxed).column; }

 private:
  struct Cell {
    int row = -1;
    int column = -1;
    bool valid() const { return row >= 0 && column >= 0; }
  };
  struct Pointer {
    float x = -1, y = -1;
  };
  struct CellOver {
    float x = 0, y = 0, w = 0, h = 0;
    float offsetX = 0, offsetY = 0;
    float spaceX = 0, spaceY = 0;
    bool present() const { return w > 1 && h > 1 && x > -1 && y > -1; }
  };

  bool inGrid(int row, int column) const;
  float cellWidth() const { return width / static_cast<float>(columns_); }
  float cellHeight() const { return height / static_cast<float>(rows_); }
  Cell cellAt(float x, float y) const;
  void reportCell(Cell cell);
  void drawCellOver(Cell cell) const;

  std::array<std::atomic<uint8_t>, kMaxCells * kMaxCells> cells_{};
  CellOver cellOver_;
  std::atomic<Cell> clicked_{Cell{}};
  std::atomic<Pointer> mouse_{Pointer{}};
  int rows_ = 2;
  int columns_ = 2;
};
