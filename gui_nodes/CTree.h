// CTree: the browser's tree of lines. It hands out integer node ids from a running counter
// (never reused, so an id remembered by a search or a plug-in cannot name a later node), keeps
// each node's line and expanded flag, keeps children in insertion order and walks the tree
// depth first for the display rebuild. Lines go in and out by value; a line's shared custom
// data is released with its node.
//
// Threads: whichever thread drives the browser; the tree has no lock.
//
// Storage: nodes own their children; an id index makes look-ups constant time, so a folder
// of many thousands of sub-folders fills in linear time. Recursion depth is the tree's depth,
// which folder nesting bounds.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

template <typename Line>
class CTree {
 public:
  struct TTreeNode {
    int id = -1;
    bool expanded = false;
    Line line;
    TTreeNode* parent = nullptr;
    std::vector<std::unique_ptr<TTreeNode>> children;
  };
  using EnumerateFunc = void (*)(Line const& line, int id, int depth, bool expanded, void* user);

  explicit CTree(void* user = nullptr) : user_(user) {}
  CTree(CTree const&) = delete;
  CTree& operator=(CTree const&) = delete;

  // The new node's id; -1 when a second root is asked for or the parent is not in the tree.
  int AddNode(Line const& line, bool expanded, int parentId) {
    TTreeNode* parent = nullptr;
    if (parentId < 0) {
      if (root_) return -1;
    } else {
      parent = find(parentId);
      if (!parent) return -1;
    }
    auto node = std::make_unique<TTreeNode>();
    node->id = nextId_++;
    node->expanded = expanded;
    node->line = line;
    node->parent = parent;
    TTreeNode* raw = node.get();
    if (parent)
      parent->children.push_back(std::move(node));
    else
      root_ = std::move(node);
    index_[raw->id] = raw;
    return raw->id;
  }

  bool GetNode(int id, Line& line, bool& expanded) const {
    TTreeNode const* node = find(id);
    if (!node) return false;
    line = node->line;
    expanded = node->expanded;
    return true;
  }

  void SetNode(int id, Line const& line, bool expanded) {
    TTreeNode* node = find(id);
    if (!node) return;
    node->line = line;
    node->expanded = expanded;
  }

  bool DeleteNodeChildrenOnly(int id) {
    TTreeNode* node = find(id);
    if (!node) return false;
    while (!node->children.empty()) DeleteNodeAndChildren(node->children.front()->id);
    return true;
  }

  // Deleting the root empties the tree.
  bool DeleteNodeAndChildren(int id) {
    TTreeNode* node = find(id);
    if (!node) return false;
    forget(node);
    if (TTreeNode* parent = node->parent) {
      auto& siblings = parent->children;
      for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (it->get() != node) continue;
        siblings.erase(it);
        break;
      }
    } else {
      root_.reset();
    }
    return true;
  }

  // The node's parent id; -1 for the root or an id not in the tree.
  int GetParentId(int id) const {
    TTreeNode const* node = find(id);
    return node && node->parent ? node->parent->id : -1;
  }
  bool Contains(int id) const { return find(id) != nullptr; }
  int GetRootId() const { return root_ ? root_->id : -1; }
  TTreeNode* GetRoot() const { return root_.get(); }
  size_t size() const { return index_.size(); }

  // Depth first from `from`, the first hit wins; null when not found.
  static TTreeNode* FindNodeRecursive(TTreeNode* from, int id) {
    if (!from) return nullptr;
    if (from->id == id) return from;
    for (auto& child : from->children)
      if (TTreeNode* hit = FindNodeRecursive(child.get(), id)) return hit;
    return nullptr;
  }

  // Visits `from` and, when `all` is set or the node is expanded, its children in order.
  void EnumerateNodesRecursive(TTreeNode* from, EnumerateFunc callback, int depth, bool all) const {
    if (!from) return;
    callback(from->line, from->id, depth, from->expanded, user_);
    if (!all && !from->expanded) return;
    for (auto& child : from->children) EnumerateNodesRecursive(child.get(), callback, depth + 1, all);
  }

 private:
  TTreeNode* find(int id) const {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : it->second;
  }
  void forget(TTreeNode* node) {
    index_.erase(node->id);
    for (auto& child : node->children) forget(child.get());
  }

  int nextId_ = 0;
  std::unique_ptr<TTreeNode> root_;
  std::unordered_map<int, TTreeNode*> index_;
  void* user_;
};
