// The pointer report shared by plain area controls (solid areas, video pictures): presses
// and releases of the left and right buttons and pointer moves go to handler slots 1-5,
// each with value -1 and the node's callback id and deck. Main thread, from executeAction.
#pragma once

class QVDrawNode;

namespace QVPointerSlots {
constexpr int kLeftDown = 1;
constexpr int kLeftUp = 2;
constexpr int kRightDown = 3;
constexpr int kRightUp = 4;
constexpr int kMove = 5;
}  // namespace QVPointerSlots

// Calls the slot for the event when set. True for events 0-5 (a middle press, a double-click
// or enter and leave are handled by doing nothing); false for every other event.
bool reportPointerEvent(QVDrawNode& node, int code, float x, float y, int button);
