/*
 * Resolves names, actions and decks to skin nodes and delivers presses, switch settings and grid
 * operations to them. Table nodes are reached by a computed id through scriptNodeId and
 * scriptNodeAt; custom controls are looked up afresh in the node manager and used only inside a
 * callback. The script's callNode and getId, and the script call table, come in through here. A
 * missing manager or control makes the request do nothing or return -1.
 */
#include "main_dj/script/QVScriptNodes.h"

#include <cstring>
#include <functional>

#include "actions_dj/ActionVocabulary.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeButton.h"
#include "gui_nodes/QVNodeGrid.h"
#include "gui_nodes/QVNodeManager.h"
#include "main_dj/tick/QVGuiTick.h"
#include "main_dj/frame/QVSkinControls.h"

namespace {

// MIDI status bytes 0x90 and 0x80, both on the first channel.
constexpr int kStatusNoteOn = 144;
constexpr int kStatusNoteOff = 128;
constexpr int kVelocityFull = 127;

void sendNote(QVDrawNode* node, int status, int velocity, int deck) {
  node->executeActionInternal(kNodeMidi, status, -1.0f, 0.0f, 0, -1, 0, -1, -1, velocity, L' ', deck);
}

// A skin reload on another thread may replace the custom controls meanwhile: the node is
// looked up at each use and lives until `use` returns.
bool withCustomNode(QVString const& name, int id, std::function<void(QVDrawNode&)> const& use) {
  QVNodeManager* const manager = skinNodeManager();
  return manager != nullptr && manager->withExtraNode(name, id, use);
}

void applyOperation(QVDrawNode& node, char const* operation, int p1, int p2, int p3) {
  // The casts give null for the wrong sort of node, so a grid operation sent to a button matches
  // no branch and is ignored, as is an unknown operation.
  auto* const button = dynamic_cast<QVNodeButton*>(&node);
  auto* const grid = dynamic_cast<QVNodeGrid*>(&node);
  if (std::strcmp(operation, "buttonSetOver") == 0 && button != nullptr) {
    button->setMouseOverBlocked(p1 != 0);
  } else if (std::strcmp(operation, "buttonSetSwitch") == 0 && button != nullptr) {
    button->setSwitched(p1 != 0, true);
  } else if (std::strcmp(operation, "gridCellClick") == 0 && grid != nullptr) {
    grid->clickOnCell(p1, p2);
  } else if (std::strcmp(operation, "gridCellSelect") == 0 && grid != nullptr) {
    grid->setCell(p1, p2, p3 != 0, false);
  }
}

}  // namespace

int scriptNodeId(int action, int deck) {
  if (action < 0 || action >= kActionCount || deck < -1 || deck > 1) return -1;
  // With the stride of 639, action 82 is node 82 globally, 721 on deck 0 and 1360 on deck 1.
  int const id = action + kNodeSlotStride * (deck + 1);
  return id < kNodeSlotCount ? id : -1;
}

QVDrawNode* scriptNodeAt(int id) {
  if (id < 0 || id >= kNodeSlotCount) return nullptr;
  QVNodeManager* const manager = skinNodeManager();
  return manager != nullptr ? manager->tableNode(id) : nullptr;
}

bool withScriptNode(int selector, int id, std::function<void(QVDrawNode&)> const& use) {
  if (id < 0) return false;
  if (selector < -1) return withCustomNode(QVString(), id, use);
  // Bounding both numbers before the sum keeps it from overflowing; scriptNodeAt then checks the
  // sum itself.
  if (selector > 1 || id >= kNodeSlotCount) return false;
  QVDrawNode* const node = scriptNodeAt(id + kNodeSlotStride * (selector + 1));
  if (node == nullptr) return false;
  use(*node);
  return true;
}

void utilFunc_PressButton(int action, int deck, int value, bool state) {
  QVDrawNode* const node = scriptNodeAt(scriptNodeId(action, deck));
  if (node == nullptr) return;
  if (value == -2) {
    if (auto* button = dynamic_cast<QVNodeButton*>(node)) button->setSwitched(state, true);
  } else if (value == -1) {
    sendNote(node, kStatusNoteOn, kVelocityFull, deck);
    // Without the note-off the control would see only the press.
    sendNote(node, kStatusNoteOff, 0, deck);
  } else {
    sendNote(node, kStatusNoteOn, value, deck);
  }
}

int GetEngineNodeId(char const* name, int deck) {
  if (name == nullptr || name[0] == '\0' || skinNodeManager() == nullptr) return -1;
  if (deck < -1 || name[0] == '_') {
    int id = -1;
    // Only the id is copied out, because the node may go once the callback returns.
    withCustomNode(QVString::fromUtf8(name), -1, [&id](QVDrawNode& node) { id = node.id; });
    return id;
  }
  int const action = GetActionIndex(name);
  // Index 0 stands for an unknown name here.
  return action == 0 ? -1 : scriptNodeId(action, deck);
}

int callNode_impl(char const* name, int deck, char const* operation, int p1, int p2, int p3, char const* /*p4*/) {
  if (name == nullptr || skinNodeManager() == nullptr) return -1;
  // Comes before the null check on the operation, which for this name is the argument of the skin
  // request and not something done to a control.
  if (std::strcmp(name, "skinChange") == 0) {
    // The tick carries the change out on the main thread, never under the running script.
    requestSkinChange(operation != nullptr ? operation : "");
    return -1;
  }
  if (operation == nullptr) return -1;
  auto const apply = [&](QVDrawNode& node) { applyOperation(node, operation, p1, p2, p3); };
  if (deck < -1) {
    withCustomNode(QVString::fromUtf8(name), -1, apply);
  } else if (QVDrawNode* const node = scriptNodeAt(GetEngineNodeId(name, deck))) {
    apply(*node);
  }
  return -1;
}
