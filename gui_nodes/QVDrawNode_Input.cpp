/*
 * Passes drag starts to the node's manager and hit-tests points, left and top edges inside, right
 * and bottom outside.
 */
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeManager.h"

bool QVDrawNode::startDrag(TQVDragDropData const& data) { return manager != nullptr && manager->startDrag(data); }

bool QVDrawNode::isCoordinateInside(float x, float y) const {
  if (enabled == 0 || !getIsShownAndTestParentsToo()) return false;
  return posX <= x && x < posX + width && posY <= y && y < posY + height;
}
