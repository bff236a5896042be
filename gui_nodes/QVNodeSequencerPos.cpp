/*
 * Draws a row or column of step cells and lets a left press toggle them. refreshCoordinates fixes
 * the direction, the sprites and the cell count; pitch derives the spacing from these, and both
 * drawing and hit testing rely on it. executeAction flips a bit in selectedCells and calls the
 * slot, and render draws a sprite for each set bit.
 */
#include "gui_nodes/QVNodeSequencerPos.h"

#include <algorithm>
#include <cmath>

#include "common/QVParameterList.h"
#include "gui_nodes/QVSpriteDraw.h"
#include "opengl_directx/QVTexture.h"

QVNodeSequencerPos::QVNodeSequencerPos(QVNodeManager* manager, float scale, int id, int deck, int callbackId)
    : QVDrawNode(manager, nullptr, scale, id, deck, callbackId) {}

void QVNodeSequencerPos::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  if (attributes == nullptr) return;
  horizontal = width > height;
  // Cells default to squares as wide as the short side: a 160 by 20 node gets cells of 20 by 20. A
  // square node counts as vertical.
  float const side = std::min(width, height);
  cellOffset = attributes->GetFloat("celloffset", 0);
  cellWidth = attributes->GetFloat("cellwidth", side);
  cellHeight = attributes->GetFloat("cellheight", side);
  cellCursorX = attributes->GetFloat("cellcursorx", 0);
  cellCursorY = attributes->GetFloat("cellcursory", 0);
  cellSelectedX = attributes->GetFloat("cellselectedx", cellCursorX);
  cellSelectedY = attributes->GetFloat("cellselectedy", cellCursorY);
  // The row holds at most kMaxCells; fewer than one cell would have no pitch.
  totalCells = std::clamp(attributes->GetInt("totalcells", 16), 1, kMaxCells);
}

// Spacing between cell starts, independent of the sprite size: 320 pixels with 16 cells give 20.
float QVNodeSequencerPos::pitch() const { return (horizontal ? width : height) / static_cast<float>(totalCells); }

void QVNodeSequencerPos::drawCell(int cell, float spriteX, float spriteY) {
  float const along = static_cast<float>(cell) * pitch() + cellOffset;
  if (horizontal) {
    drawSkinSprite(spriteX, spriteY, cellWidth, cellHeight, posX + along, posY);
  } else {
    drawSkinSprite(spriteX, spriteY, cellWidth, cellHeight, posX, posY + along);
  }
}

void QVNodeSequencerPos::render(double dt) {
  if (shown == 0 || mainTexture == nullptr) return;
  for (int cell = 0; cell < totalCells; ++cell) {
    if (selectedCells[cell]) drawCell(cell, cellSelectedX, cellSelectedY);
  }
  if (cursorCell >= 0) drawCell(cursorCell, cellCursorX, cellCursorY);
  QVDrawNode::render(dt);
}

bool QVNodeSequencerPos::executeAction(int code, int, float x, float y, int button, int, int, int, int, int,
                                       wchar_t, int) {
  if (shown == 0) return false;
  if (code == kNodeButtonDown && button == 0) {
    // floor sends a press just before the row to -1, which is rejected; a plain cast would turn
    // -0.25 into cell 0. With a pitch of 20, a press at 65 hits cell 3.
    int const cell = static_cast<int>(std::floor((horizontal ? x : y) / pitch()));
    if (cell >= 0 && cell < totalCells) {
      // Flipped before the slot runs, so a handler that asks isCellSelected gets the new state.
      selectedCells.flip(static_cast<size_t>(cell));
      handler(QVSequencerPosSlots::kDown).callAction(cell, callbackId, deck, this);
    }
    return true;
  }
  if (code == kNodeButtonUp && button == 0) {
    // A release belongs to no cell, so it reports -1.
    handler(QVSequencerPosSlots::kUp).callAction(-1, callbackId, deck, this);
    return true;
  }
  return code >= kNodeButtonDown && code <= kNodeCursorMoves;
}
