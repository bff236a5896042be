#include "gui_nodes/QVNodeManager.h"

#include <algorithm>
#include <utility>

#include "gui_nodes/QVDrawNode.h"

QVNodeManager::~QVNodeManager() {
  // Taken out first so that each node's own forgetNode finds nothing to search.
  std::vector<QVDrawNode*> nodes = std::exchange(nodes_, {});
  for (QVDrawNode* node : nodes) delete node;
}

void QVNodeManager::adoptNode(QVDrawNode* node) { nodes_.push_back(node); }

void QVNodeManager::forgetNode(QVDrawNode* node) {
  auto const it = std::find(nodes_.rbegin(), nodes_.rend(), node);
  if (it != nodes_.rend()) nodes_.erase(std::next(it).base());
  QVDrawNode* expected = node;
  learnTarget_.compare_exchange_strong(expected, nullptr);
  forgetInputNode(node);
}
