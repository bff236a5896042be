#include <gtest/gtest.h>

#include <vector>

#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeHandler.h"
#include "gui_nodes/QVNodeManager.h"

namespace {

struct Line {
  float x1, y1, x2, y2;
  bool operator==(Line const&) const = default;
};

std::vector<Line> drawn;
void recordLine(float x1, float y1, float x2, float y2) { drawn.push_back({x1, y1, x2, y2}); }

QVDrawNode* placed(QVNodeManager& manager, QVDrawNode* parent, float x, float y, float w, float h, int type = -1,
                   bool learns = false) {
  auto* node = new QVDrawNode(&manager, parent, 1.0f, 0, -1, -1);
  node->posX = x;
  node->posY = y;
  node->width = w;
  node->height = h;
  node->shown = 1;
  node->type = type;
  node->setCanUseLearn(learns);
  return node;
}

std::vector<Line> edges(float x, float y, float w, float h) {
  return {{x, y, x + w, y}, {x + w, y, x + w, y + h}, {x + w, y + h, x, y + h}, {x, y + h, x, y}};
}

std::vector<Line> join(std::vector<std::vector<Line>> const& parts) {
  std::vector<Line> out;
  for (auto const& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A skin tree: the root, a group that cannot learn holding a learning button, a plain node
// that cannot learn holding a learning child (never reached in learn mode), a hidden node.
class QVNodeManagerOutlinesTest : public testing::Test {
 protected:
  void SetUp() override {
    drawn.clear();
    manager.initializeAllNodes();
    root = manager.getRootNode();
    root->posX = root->posY = 0;
    root->width = 800;
    root->height = 600;
    root->shown = 1;
    group = placed(manager, root, 10, 10, 200, 100, QVNodeManager::kSkinGroupTag);
    button = placed(manager, group, 20, 20, 30, 40, 1, true);
    plain = placed(manager, root, 300, 300, 100, 50);
    plainChild = placed(manager, plain, 310, 310, 5, 5, 1, true);
    hidden = placed(manager, root, 500, 500, 10, 10, 1, true);
    hidden->shown = 0;
  }

  QVNodeManager manager;
  QVDrawNode* root = nullptr;
  QVDrawNode* group = nullptr;
  QVDrawNode* button = nullptr;
  QVDrawNode* plain = nullptr;
  QVDrawNode* plainChild = nullptr;
  QVDrawNode* hidden = nullptr;
};

}  // namespace

TEST_F(QVNodeManagerOutlinesTest, HighlightOutlinesEveryShownNodeInTreeOrder) {
  manager.traverseBorderDraw(root, false, false, &recordLine);
  EXPECT_EQ(drawn, join({edges(0, 0, 800, 600), edges(10, 10, 200, 100), edges(20, 20, 30, 40),
                         edges(300, 300, 100, 50), edges(310, 310, 5, 5)}));
}

TEST_F(QVNodeManagerOutlinesTest, LearnModeOutlinesOnlyLearningNodesAndLooksOnlyIntoGroups) {
  manager.traverseBorderDraw(root, true, false, &recordLine);
  // The root and the group are looked into without an outline; the plain node's child is
  // not reached; the hidden one is never drawn.
  EXPECT_EQ(drawn, edges(20, 20, 30, 40));
}

TEST_F(QVNodeManagerOutlinesTest, TheLearnTargetAloneWithoutItsChildren) {
  manager.traverseBorderDraw(plain, false, true, &recordLine);
  EXPECT_EQ(drawn, edges(300, 300, 100, 50));
  drawn.clear();
  manager.traverseBorderDraw(nullptr, false, false, &recordLine);
  manager.traverseBorderDraw(hidden, false, true, &recordLine);
  EXPECT_TRUE(drawn.empty());
}

TEST_F(QVNodeManagerOutlinesTest, DoubleClickOnTheRootsTopStripTogglesFullScreen) {
  int toggles = 0;
  manager.setFullScreenToggle([&] { ++toggles; });
  // The root as the skin makes it: its double-click goes to the manager's toggle.
  auto const doubleClickAt = [&](float y) {
    root->executeAction(kNodeDoubleClick, 0, 100, y, 0, -1, 0, -1, -1, -1, L' ', -1);
  };
  doubleClickAt(10);
  doubleClickAt(49);
  EXPECT_EQ(toggles, 2);
  doubleClickAt(50);
  doubleClickAt(300);
  EXPECT_EQ(toggles, 2);
  manager.setFullScreenToggle(nullptr);
  doubleClickAt(10);  // no window: nothing to toggle, nothing breaks
  EXPECT_EQ(toggles, 2);
}
