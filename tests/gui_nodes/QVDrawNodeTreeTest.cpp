/*
 * Checks what happens to whole trees of nodes: who owns them, which textures and drawings they
 * hold, and how far rendering and drops reach. Tree builds five heap nodes under a manager, which
 * deletes those the test has not deleted itself. CountedTextures makes the texture factory produce
 * objects that count themselves, so a leak or an early release shows as a wrong total. It has to
 * be declared before the manager, so that nodes release their textures while the counting engine
 * is still registered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "gui/QVDrawContext.h"
#include "gui_nodes/QVDrawNode.h"
#include "tests/gui_nodes/RecordingNode.h"
#include "tests/support/gl/RecordingTexture.h"

namespace {

// Recording textures that count how many are alive, so a test sees every release.
class CountedTexture : public RecordingTexture {
 public:
  CountedTexture(int dynamic, float scale) : RecordingTexture(dynamic, scale) { ++alive; }
  // Textures are deleted through a base pointer, and this override is what brings the count down
  // again.
  ~CountedTexture() override { --alive; }
  static int alive;
};
int CountedTexture::alive = 0;

// Installs the counting engine for one test and switches back to engine 0 at the end. The counter
// is static and outlives a test, so it is reset here.
class CountedTextures {
 public:
  CountedTextures() {
    CountedTexture::alive = 0;
    QVTexture::registerEngine(RecordingTexture::kEngine, [](int dynamic, float scale) -> QVTexture* {
      return new CountedTexture(dynamic, scale);
    });
    QVTexture::setRenderEngine(RecordingTexture::kEngine, nullptr, nullptr);
  }
  ~CountedTextures() {
    QVTexture::setRenderEngine(0, nullptr, nullptr);
    QVTexture::registerEngine(0, nullptr);
  }
};

// root -> group -> {a, b}, root -> c: a three-level tree, each node drawing into a texture.
struct Tree {
  explicit Tree(QVNodeManager* manager)
      : root(new RecordingNode(manager, nullptr)),
        group(new RecordingNode(manager, root)),
        a(new RecordingNode(manager, group)),
        b(new RecordingNode(manager, group)),
        c(new RecordingNode(manager, root)) {}
  std::array<RecordingNode*, 5> all() const { return {root, group, a, b, c}; }
  // Members are initialised in the order declared here, so root and group must stay ahead of the
  // nodes that take them as parent.
  RecordingNode* root;
  RecordingNode* group;
  RecordingNode* a;
  RecordingNode* b;
  RecordingNode* c;
};

// The drawing must exist first, because updating the texture without one creates nothing.
void giveTexture(QVDrawNode* node) {
  node->createDrawContext(8, 4);
  node->updateTextureFromDrawContext();
}

}  // namespace

// One call on the root frees the textures of the whole subtree and the shared main texture as
// well. Five nodes plus mainTexture make the 6 counted beforehand.
TEST(QVDrawNodeTest, DestroyingGraphicsReleasesEveryTextureOfTheSubtree) {
  CountedTextures textures;
  QVNodeManager manager;
  Tree tree(&manager);
  for (RecordingNode* node : tree.all()) giveTexture(node);
  QVDrawNode::mainTexture = QVTexture::createTexture(0, 1.0f);
  ASSERT_EQ(CountedTexture::alive, 6);

  tree.root->destroyAllGraphicsResources();
  EXPECT_EQ(CountedTexture::alive, 0);
  EXPECT_EQ(QVDrawNode::mainTexture, nullptr);
  for (RecordingNode* node : tree.all()) {
    EXPECT_EQ(node->texture, nullptr);
    EXPECT_TRUE(node->textureDestroyed);
    EXPECT_NE(node->drawContext, nullptr) << "the drawing stays to rebuild the texture from";
  }

  // The next render clears the flag so that each control redraws once.
  tree.root->show(1, false);
  tree.root->render(0.016);
  EXPECT_FALSE(tree.root->textureDestroyed);
}

// Sizes are logical and the texture is made in pixels: 30 by 12 at scale 2 is uploaded as 60 by
// 24.
TEST(QVDrawNodeTest, TextureTakesTheDrawingAtDeviceResolution) {
  CountedTextures textures;
  QVNodeManager manager;
  RecordingNode node(&manager, nullptr, 2.0f);
  node.width = 30;
  node.height = 12;
  node.updateTextureFromDrawContext();
  EXPECT_EQ(node.texture, nullptr) << "nothing to upload without a drawing";

  // -1 for a dimension takes the node's own width or height.
  node.createDrawContext(-1, -1);
  EXPECT_EQ(node.drawContextWidth, 30);
  EXPECT_EQ(node.drawContextHeight, 12);
  node.updateTextureFromDrawContext();
  auto* texture = dynamic_cast<RecordingTexture*>(node.texture);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->scale, 2.0f);
  EXPECT_EQ(texture->calls, (std::vector<std::string>{"initWithOrRefreshData 1 60 24 1"}));

  node.setScale(1.0f, false);
  EXPECT_EQ(texture->scale, 1.0f) << "the node's texture follows its scale";
}

namespace {

// Paints the node's drawing opaque, so that a reused drawing can be told from a new one.
void paint(QVDrawNode& node) { node.drawContext->clearToBlack(); }

// Byte 3 is the alpha of the first pixel. It reads 255 after paint(), which a freshly made drawing
// does not.
bool stillPainted(QVDrawNode& node) { return node.drawContext->getDataAlwaysInRGBA(false)[3] == 255; }

}  // namespace

// Asking again for the same logical size at the same scale keeps the drawing and its content; any
// other request gets a new one.
TEST(QVDrawNodeTest, DrawingIsReusedOnlyForTheSameLogicalSizeAndScale) {
  struct Case {
    char const* what;
    int w, h;
    float scale;
    bool reused;
  };
  // The last row asks for the same 40 by 20, but at scale 1 that is 40 by 20 pixels instead of 80
  // by 40, so the old drawing no longer fits.
  Case const cases[] = {
      {"same size and scale", 40, 20, 2.0f, true},
      {"wider", 41, 20, 2.0f, false},
      {"taller", 40, 21, 2.0f, false},
      {"other scale", 40, 20, 1.0f, false},
  };
  QVNodeManager manager;
  for (Case const& c : cases) {
    RecordingNode node(&manager, nullptr, 2.0f);
    node.createDrawContext(40, 20);
    ASSERT_NE(node.drawContext, nullptr);
    EXPECT_EQ(node.drawContext->getWidth(), 80);
    EXPECT_EQ(node.drawContext->getHeight(), 40);
    paint(node);
    node.setScale(c.scale, false);
    node.createDrawContext(c.w, c.h);
    EXPECT_EQ(stillPainted(node), c.reused) << c.what;
    EXPECT_EQ(node.drawContext->getScale(), c.scale) << c.what;
    EXPECT_EQ(node.drawContext->getWidth(), static_cast<int>(c.w * c.scale)) << c.what;
    EXPECT_EQ(node.drawContext->getHeight(), static_cast<int>(c.h * c.scale)) << c.what;
  }
}

// Deleting a node does not delete its children. They lose their parent and stay with the manager,
// so four of the five nodes remain.
TEST(QVDrawNodeTest, DeletingAMiddleNodeLeavesParentAndChildrenWhole) {
  QVNodeManager manager;
  Tree tree(&manager);
  delete tree.group;
  EXPECT_EQ(tree.root->getChildren(), (std::vector<QVDrawNode*>{tree.c}));
  EXPECT_EQ(tree.a->getParent(), nullptr);
  EXPECT_EQ(tree.b->getParent(), nullptr);
  EXPECT_EQ(manager.nodeCount(), 4) << "the children are alive and still owned";
  // With no parent left to test, the node's own flag alone decides.
  tree.a->show(1, false);
  EXPECT_TRUE(tree.a->getIsShownAndTestParentsToo());
}

// Both reparent() and addChild() take the node out of its old parent's list, so it is never in two
// lists at once. A null parent just detaches it.
TEST(QVDrawNodeTest, ReparentingMovesANodeBetweenLists) {
  QVNodeManager manager;
  Tree tree(&manager);
  tree.a->reparent(tree.c);
  EXPECT_EQ(tree.group->getChildren(), (std::vector<QVDrawNode*>{tree.b}));
  EXPECT_EQ(tree.c->getChildren(), (std::vector<QVDrawNode*>{tree.a}));
  tree.c->addChild(tree.b);
  EXPECT_TRUE(tree.group->getChildren().empty()) << "adding takes the child from its old parent";
  tree.a->reparent(nullptr);
  EXPECT_EQ(tree.a->getParent(), nullptr);
  EXPECT_EQ(tree.c->getChildren(), (std::vector<QVDrawNode*>{tree.b}));
  // The child is read right after this, so removing it from the list must leave it alive.
  tree.c->removeAllChildren(true);
  EXPECT_EQ(tree.b->getParent(), nullptr);
}

// Tries all 120 orders of five nodes, so parents go before and after their children. iota gives
// the sorted start that next_permutation needs to reach them all.
TEST(QVDrawNodeTest, NodesCanBeDeletedInAnyOrder) {
  CountedTextures textures;
  std::array<int, 5> order;
  std::iota(order.begin(), order.end(), 0);
  do {
    // Created inside the loop, so the manager has deleted the two remaining nodes before the next
    // round and before the final count.
    QVNodeManager manager;
    Tree tree(&manager);
    for (RecordingNode* node : tree.all()) giveTexture(node);
    auto const nodes = tree.all();
    // Three by hand in this order; the manager deletes the other two.
    for (int i = 0; i < 3; ++i) delete nodes[order[i]];
    EXPECT_EQ(manager.nodeCount(), 2);
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(CountedTexture::alive, 0);
}

// Uses textureDestroyed as a probe: it is set everywhere, and render() clears it in the nodes it
// reaches.
TEST(QVDrawNodeTest, RenderReachesChildrenOnlyThroughShownNodes) {
  QVNodeManager manager;
  Tree tree(&manager);
  for (RecordingNode* node : tree.all()) node->textureDestroyed = true;
  tree.root->show(1, true);
  // Must follow the recursive show on the root, which would otherwise show the group again.
  tree.group->show(0, false);
  tree.root->render(0.016);
  EXPECT_FALSE(tree.root->textureDestroyed);
  EXPECT_FALSE(tree.c->textureDestroyed);
  EXPECT_FALSE(tree.group->textureDestroyed) << "a hidden node still clears its own flag";
  EXPECT_TRUE(tree.a->textureDestroyed) << "but draws nothing below it";
  EXPECT_TRUE(tree.b->textureDestroyed);
}

namespace {

class AcceptingNode : public RecordingNode {
 public:
  using RecordingNode::RecordingNode;
  // Accepts any drop, so a refusal from this class can come from nowhere but the application's
  // handler.
  bool dropCallback(TQVDragDropData*, float, float, bool) override { return true; }
};

}  // namespace

TEST(QVDrawNodeTest, TheApplicationsDropHandlerComesBeforeTheClasss) {
  QVNodeManager manager;
  AcceptingNode node(&manager, nullptr);
  RecordingNode plain(&manager, nullptr);
  EXPECT_TRUE(node.internalDropCallback(nullptr, 1, 2, true));
  EXPECT_FALSE(plain.internalDropCallback(nullptr, 1, 2, true));
  // Once set, this handler's answer is final. At x 1 it returns false, and the class, which would
  // accept, is not asked; at x 6 it returns true.
  node.setDropCallbackUser([](QVDrawNode*, TQVDragDropData*, float x, float, bool) { return x > 5; });
  EXPECT_FALSE(node.internalDropCallback(nullptr, 1, 2, true));
  EXPECT_TRUE(node.internalDropCallback(nullptr, 6, 2, false));
}
