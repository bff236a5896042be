// Control outlines over the drawn skin, and the root's double-click to full screen.
#include "common/QVLogging.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeManager.h"
#include "opengl_directx/QVBulkLines.h"

namespace {

constexpr float kTreeColour[4] = {0.33f, 0.33f, 1.0f, 1.0f};
constexpr float kLearnTargetColour[4] = {1.0f, 0.33f, 0.33f, 1.0f};
// Double-clicks below the skin's top strip belong to the controls, not to the window.
constexpr int kFullScreenStripHeight = 49;

}  // namespace

// Hands the sink four line segments per node, parents before children. A hidden node ends the
// descent, so nothing below it is outlined even when a child is itself marked as shown.
void QVNodeManager::traverseBorderDraw(QVDrawNode* node, bool learnOnly, bool thisNodeOnly, TOutlineSink sink) const {
  if (node == nullptr || node->shown == 0) return;
  bool outline = true;
  if (learnOnly && !node->getCanUseLearn()) {
    outline = false;
    // In learn mode a node that cannot be learned also closes off its subtree. The root and skin
    // groups are the exception: they get no outline but are passed through, so learnable controls
    // inside them are still reached.
    if (node != rootNode_ && node->type != kSkinGroupTag) return;
  }
  if (outline) {
    float const x1 = node->posX, y1 = node->posY;
    float const x2 = node->posX + node->width, y2 = node->posY + node->height;
    sink(x1, y1, x2, y1);
    sink(x2, y1, x2, y2);
    sink(x2, y2, x1, y2);
    sink(x1, y2, x1, y1);
  }
  if (thisNodeOnly) return;
  for (QVDrawNode* child : node->getChildren()) traverseBorderDraw(child, learnOnly, false, sink);
}

void QVNodeManager::drawOutlines() {
  bool const learning = learnMode_;
  if (!highlightAllControls_ && !learning) return;
  startDrawingBulkLines(scale_, kTreeColour[0], kTreeColour[1], kTreeColour[2], kTreeColour[3]);
  traverseBorderDraw(rootNode_, learning, false, &addBulkLine);
  finishDrawingBulkLines();
  QVDrawNode* const target = learnTarget_;
  // The target's lines go out after the tree's, in a batch of their own because the colour is set
  // per batch. With learnOnly false and thisNodeOnly true it is outlined without its children,
  // whatever its learn flag says; a hidden target still gets nothing.
  if (target == nullptr) return;
  startDrawingBulkLines(scale_, kLearnTargetColour[0], kLearnTargetColour[1], kLearnTargetColour[2],
                        kLearnTargetColour[3]);
  traverseBorderDraw(target, false, true, &addBulkLine);
  finishDrawingBulkLines();
}

void QVNodeManager::toggleFullScreenMode() {
  if (fullScreenToggle_) fullScreenToggle_();
}

void QVNodeManager::onDoubleClickRootNode(int, int, int y, int, int, int, QVDrawNode* node) {
  // A click at y 49 still counts, one at 50 does not.
  if (node == nullptr || node->manager == nullptr || y > kFullScreenStripHeight) return;
  node->manager->toggleFullScreenMode();
}
