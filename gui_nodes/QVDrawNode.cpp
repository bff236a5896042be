/*
 * Maintains the links of the node tree and the scale, shown and enabled states, and routes drops
 * to a handler. Each link is held twice, in the parent's child list and in the child's parent
 * pointer, so adding, moving and deleting a node must change both. Visibility is worked out by
 * walking up the parents, not stored in the descendants.
 */
#include "gui_nodes/QVDrawNode.h"

#include <algorithm>

#include "gui/QVDrawContext.h"
#include "gui_nodes/QVNodeManager.h"
#include "opengl_directx/QVTexture.h"

QVDrawNode::QVDrawNode(QVNodeManager* nodeManager, QVDrawNode* parentNode, float nodeScale, int nodeId,
                       int nodeDeck, int nodeCallbackId)
    : manager(nodeManager), callbackId(nodeCallbackId), id(nodeId), deck(nodeDeck), scale(nodeScale) {
  kbKeys.fill(-1);
  kbModifiers.fill(0);
  // The manager and the parent receive the node while only its base part is built, so a derived
  // override cannot run yet.
  if (manager != nullptr) manager->adoptNode(this);
  if (parentNode != nullptr) parentNode->addChild(this);
}

QVDrawNode::~QVDrawNode() {
  if (parent != nullptr) parent->removeChild(this);
  // Children outlive this node; with their parent pointer cleared, their own destructors will not
  // reach back into freed memory.
  removeAllChildren(true);
  delete texture;
  delete drawContext;
  if (manager != nullptr) manager->forgetNode(this);
}

// --- Tree ---

void QVDrawNode::addChild(QVDrawNode* child) {
  if (child == nullptr || child == this) return;
  // Leaving the old parent first keeps a node in one list only; adding it again to the same parent
  // moves it to the end.
  if (child->parent != nullptr) child->parent->removeChild(child);
  child->parent = this;
  children.push_back(child);
}

void QVDrawNode::removeChild(QVDrawNode* child) {
  auto const it = std::find(children.begin(), children.end(), child);
  if (it != children.end()) children.erase(it);
}

void QVDrawNode::removeAllChildren(bool detach) {
  if (detach) {
    for (QVDrawNode* child : children) child->parent = nullptr;
  }
  children.clear();
}

void QVDrawNode::reparent(QVDrawNode* newParent) {
  if (parent != nullptr) parent->removeChild(this);
  parent = nullptr;
  if (newParent != nullptr) newParent->addChild(this);
}

// The stable sort leaves nodes of equal z-order in their existing order.
void QVDrawNode::sortByZOrder() { std::stable_sort(children.begin(), children.end(), compare_ZOrder); }

// --- State ---

void QVDrawNode::setScale(float newScale, bool recurse) {
  scale = newScale;
  if (texture != nullptr) texture->scale = newScale;
  if (!recurse) return;
  // Passing false stops at the direct children; a grandchild keeps its scale.
  for (QVDrawNode* child : children) child->setScale(newScale, false);
}

void QVDrawNode::show(int value, bool recurse) {
  shown = value;
  if (!recurse) return;
  for (QVDrawNode* child : children) child->show(value, false);
}

void QVDrawNode::enable(int value, bool recurse) {
  enabled = value;
  if (!recurse) return;
  for (QVDrawNode* child : children) child->enable(value, false);
}

bool QVDrawNode::getIsShownAndTestParentsToo() const {
  for (QVDrawNode const* node = this; node != nullptr; node = node->parent) {
    if (node->shown == 0) return false;
  }
  return true;
}

// --- Drag and drop ---

bool QVDrawNode::dropCallback(TQVDragDropData*, float, float, bool) { return false; }

bool QVDrawNode::internalDropCallback(TQVDragDropData* data, float x, float y, bool queryOnly) {
  // A user callback replaces the virtual one entirely: its refusal is final.
  if (dropCallbackUser != nullptr) return dropCallbackUser(this, data, x, y, queryOnly);
  return dropCallback(data, x, y, queryOnly);
}
