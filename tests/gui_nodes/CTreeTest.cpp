/*
 * Exercises a tree of browser lines addressed by integer ids: adding, reading, enumerating and
 * deleting nodes. Each test starts from the same five-node tree, and enumerations are compared as
 * "name@depth" strings gathered through a callback. Ids keep rising after deletions, so a stale id
 * finds nothing instead of another node.
 */
#include "gui_nodes/CTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui_nodes/QVBrowserLine.h"

namespace {

TBrowserLine line(char const* name) {
  TBrowserLine l;
  l.name = name;
  return l;
}

class CTreeTest : public ::testing::Test {
 protected:
  // root { a { a1, a2 }, b }, with a collapsed.
  void SetUp() override {
    // A parent's id is needed to add its children, so parents go first; -1 as the parent asks for
    // the root.
    root = tree.AddNode(line("root"), true, -1);
    a = tree.AddNode(line("a"), false, root);
    a1 = tree.AddNode(line("a1"), false, a);
    a2 = tree.AddNode(line("a2"), false, a);
    b = tree.AddNode(line("b"), false, root);
  }
  std::vector<std::string> visited;
  // This pointer comes back to collect as its user argument, so its type must match the cast
  // there.
  CTree<TBrowserLine> tree{&visited};
  int root = -1, a = -1, a1 = -1, a2 = -1, b = -1;

  static void collect(TBrowserLine const& l, int, int depth, bool, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(l.name.toStdString() + "@" + std::to_string(depth));
  }
  std::vector<std::string> enumerate(bool all) {
    visited.clear();
    tree.EnumerateNodesRecursive(tree.GetRoot(), &collect, 0, all);
    return visited;
  }
};

TEST_F(CTreeTest, OneRootAndIdsThatAreNeverReused) {
  EXPECT_EQ(root, 0);
  EXPECT_EQ(tree.AddNode(line("second root"), true, -1), -1);
  EXPECT_EQ(tree.AddNode(line("orphan"), true, 99), -1);
  EXPECT_EQ(tree.size(), 5u);
  // b holds the newest id, so a reused id would show up as c equal to b.
  ASSERT_TRUE(tree.DeleteNodeAndChildren(b));
  int const c = tree.AddNode(line("c"), false, root);
  EXPECT_GT(c, b);
  TBrowserLine got;
  // Starts true so that the false expected below must come from GetNode.
  bool expanded = true;
  EXPECT_FALSE(tree.GetNode(b, got, expanded));
  ASSERT_TRUE(tree.GetNode(c, got, expanded));
  EXPECT_EQ(got.name.toStdString(), "c");
  EXPECT_FALSE(expanded);
  EXPECT_EQ(tree.GetParentId(a1), a);
  EXPECT_EQ(tree.GetParentId(root), -1);
}

TEST_F(CTreeTest, EnumerationSkipsCollapsedBranchesUnlessAllAreAsked) {
  EXPECT_EQ(enumerate(false), (std::vector<std::string>{"root@0", "a@1", "b@1"}));
  EXPECT_EQ(enumerate(true), (std::vector<std::string>{"root@0", "a@1", "a1@2", "a2@2", "b@1"}));
  TBrowserLine l;
  bool expanded = false;
  ASSERT_TRUE(tree.GetNode(root, l, expanded));
  tree.SetNode(root, l, false);
  // A collapsed node is still visited itself; only its descendants are skipped.
  EXPECT_EQ(enumerate(false), std::vector<std::string>{"root@0"});
  tree.SetNode(12345, line("nobody"), true);  // unknown: nothing
  EXPECT_EQ(tree.size(), 5u);
}

TEST_F(CTreeTest, DeletingChildrenSubtreesAndTheRoot) {
  EXPECT_TRUE(tree.DeleteNodeChildrenOnly(a));
  EXPECT_EQ(enumerate(true), (std::vector<std::string>{"root@0", "a@1", "b@1"}));
  EXPECT_EQ(tree.FindNodeRecursive(tree.GetRoot(), a1), nullptr);
  EXPECT_FALSE(tree.DeleteNodeChildrenOnly(a1));
  EXPECT_FALSE(tree.DeleteNodeAndChildren(a1));
  EXPECT_TRUE(tree.DeleteNodeAndChildren(a));
  EXPECT_EQ(enumerate(true), (std::vector<std::string>{"root@0", "b@1"}));
  EXPECT_TRUE(tree.DeleteNodeAndChildren(root));
  EXPECT_EQ(tree.GetRoot(), nullptr);
  EXPECT_EQ(tree.size(), 0u);
  // An emptied tree accepts a root again, but numbering continues after b, the last id given,
  // instead of restarting at 0.
  EXPECT_EQ(tree.AddNode(line("new root"), true, -1), b + 1);
}

TEST_F(CTreeTest, CustomDataIsReleasedWithItsNode) {
  auto data = std::make_shared<QVBrowserCustomData>();
  TBrowserLine l = line("with data");
  l.customData = data;
  int const n = tree.AddNode(l, false, a1);
  // Leaves two owners: the local data pointer and the node in the tree.
  l.customData.reset();
  EXPECT_EQ(data.use_count(), 2);
  TBrowserLine copy;
  bool expanded = false;
  ASSERT_TRUE(tree.GetNode(n, copy, expanded));
  EXPECT_EQ(copy.customData, data);
  // The copy read from the tree is a third owner; kept, it would hold the final count at 2.
  copy.customData.reset();
  tree.DeleteNodeChildrenOnly(a);  // the grandparent's children go, and with them the node
  EXPECT_EQ(data.use_count(), 1);
}

}  // namespace
