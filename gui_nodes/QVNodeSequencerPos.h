// QVNodeSequencerPos (tag "seqpos"): a step sequencer row of up to 32 cells that a click
// toggles; selected cells show the selected sprite. Only skins create it (as a custom node).
// Threads: render on the render thread; events on the main thread.
#pragma once

#include <bitset>

#include "gui_nodes/QVDrawNode.h"

namespace QVSequencerPosSlots {
constexpr int kDown = 1;
constexpr int kUp = 2;
}  // namespace QVSequencerPosSlots

class QVNodeSequencerPos : public QVDrawNode {
 public:
  static constexpr int kMaxCells = 32;

  QVNodeSequencerPos(QVNodeManager* manager, float scale, int id, int deck, int callbackId);

  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;

  int getTotalCells() const { return totalCells; }
  bool isCellSelected(int cell) const { return cell >= 0 && cell < kMaxCells && selectedCells[cell]; }

 private:
  float pitch() const;
  void drawCell(int cell, float spriteX, float spriteY);

  float cellOffset = 0;
  float cellWidth = 8, cellHeight = 8;
  float cellCursorX = 0, cellCursorY = 0;
  float cellSelectedX = 0, cellSelectedY = 0;
  int totalCells = 16;
  bool horizontal = true;
  int cursorCell = -1;
  std::bitset<kMaxCells> selectedCells;
};
