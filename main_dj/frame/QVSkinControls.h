// The skin controls the application writes by action: the node of a global action sits at
// its action index, the node of a per-deck action at action + 639 x (deck + 1). The node
// manager is the main frame's; tests hand in their own.
//
// Threads: the node table is made once before the first skin and never changes, so any
// thread may look a node up; what it then does to the node is its own business.
#pragma once

#include "actions_dj/ActionVocabulary.h"

class QVDrawNode;
class QVNodeManager;
class QVNodePlaylist;

QVNodeManager* skinNodeManager();
// A manager used instead of the main frame's; null follows the main frame again.
void setSkinNodeManager(QVNodeManager* manager);

// Null without a manager or for an action without a node.
QVDrawNode* skinControl(int action, int deck = 0);
template <typename T>
T* skinControlAs(int action, int deck = 0) {
  return dynamic_cast<T*>(skinControl(action, deck));
}

// The list view of a global list action ("playlist", "sidelist"); null without one.
QVNodePlaylist* listViewNode(char const* action);
