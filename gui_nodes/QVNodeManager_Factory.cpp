// The class of node each skin element tag makes. Control classes join the switch as they
// come; a tag without a class yet (and "none", "dropzone", "flow", "unknown") makes no node,
// so the skin places nothing for it.
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodePlaylist.h"

namespace {

constexpr int kTagGroup = 25;
constexpr int kTagList = 9;

QVDrawNode* builtInNode(QVNodeManager* manager, int tag, int id, int deck, float scale) {
  switch (tag) {
    case kTagGroup:
      return new QVDrawNode(manager, nullptr, scale, id, deck, -1);
    case kTagList:
      return new QVNodePlaylist(manager, nullptr, scale, id, deck, -1);
    default:
      return nullptr;
  }
}

}  // namespace

QVDrawNode* QVNodeManager::createNodeType(int tag, int id, int deck, bool custom) {
  TNodeFactory const factory = nodeFactory_ != nullptr ? nodeFactory_ : builtInNode;
  QVDrawNode* node = factory(this, tag, id, deck, scale_);
  if (node == nullptr) return nullptr;
  node->isCustom = custom;
  node->type = tag;
  return node;
}
