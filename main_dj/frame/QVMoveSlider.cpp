/*
 * Looks up the skin control of an action and deck and sends it a control change, doing nothing
 * without one.
 */
#include "main_dj/frame/QVMoveSlider.h"

#include "gui_nodes/QVDrawNode.h"
#include "main_dj/frame/QVSkinControls.h"

namespace {

constexpr int kControlChange = 176;

}  // namespace

void utilFunc_MoveSlider(int action, int deck, int value) {
  QVDrawNode* const node = skinControl(action, deck);
  if (node == nullptr) return;
  node->executeAction(kNodeMidi, kControlChange, -1.0f, 0.0f, 0, 0, 0, 0, 0, value, L' ', deck);
}
