/*
 * Translates a node's button and move events into calls of its handler slots and tells the caller
 * whether the event was consumed.
 */
#include "gui_nodes/QVPointerEventReport.h"

#include "gui_nodes/QVDrawNode.h"

bool reportPointerEvent(QVDrawNode& node, int code, float x, float y, int button) {
  using namespace QVPointerSlots;
  if (code == kNodeButtonDown || code == kNodeButtonUp) {
    bool const down = code == kNodeButtonDown;
    if (button == 0) node.handler(down ? kLeftDown : kLeftUp).callAction(-1, node.callbackId, node.deck, &node);
    if (button == 1) node.handler(down ? kRightDown : kRightUp).callAction(-1, node.callbackId, node.deck, &node);
    return true;
  }
  if (code == kNodeCursorMoves) {
    node.handler(kMove).callMove(-1, static_cast<int>(x), static_cast<int>(y), button, node.callbackId, node.deck,
                                 &node);
    return true;
  }
  // Relies on consecutive event codes from double-click to cursor move; double-click, enter and
  // leave end here.
  return code >= kNodeDoubleClick && code <= kNodeCursorMoves;
}
