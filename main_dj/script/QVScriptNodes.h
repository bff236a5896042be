// Skin controls as scripts and controllers reach them: by node id (a global action's index, or
// action + 639 x (deck + 1) for a deck's copy) or, for a skin's custom controls, by name.
// Numbers from scripts never index the node table unchecked: ids outside the table and decks
// outside -1..1 find nothing.
//
// Threads: the thread that runs the script or takes the controller message. The node table
// never changes after it is made; custom controls change with each skin, and are reached only
// through a lookup at each use.
#pragma once

#include <functional>

class QVDrawNode;

// The node id of `action` for `deck` (-1 the global control); -1 when either is out of range.
int scriptNodeId(int action, int deck);
// The table node with that id; null outside 0..1916 or without a node manager.
QVDrawNode* scriptNodeAt(int id);

// Delivers an operation to a control as a controller does: value -2 sets the switch to
// `state` (with notification); -1 a press and a release (note on 127, note off 0); any other
// value one note-on with that velocity. Nothing when the skin lacks the control.
void utilFunc_PressButton(int action, int deck, int value, bool state);

// -1 for a null or empty name or without a node manager. A name beginning with "_", or a deck
// below -1, names a custom control (its id, -1 when there is none); otherwise the node id of
// the action, -1 for an unknown action or a deck above 1.
int GetEngineNodeId(char const* name, int deck);

// The body of the script's callNode: "skinChange" asks for a skin change (carried out later on
// the main thread); otherwise the operation is applied to the control. Always -1.
int callNode_impl(char const* name, int deck, char const* operation, int p1, int p2, int p3, char const* p4);

// Runs `use` on the node a deck selector and an id name: a custom control when the selector
// is below -1 (kept alive through `use` while a skin reload replaces it), else the table node
// at id + 639 x (selector + 1). False, with nothing run, when out of range or absent.
bool withScriptNode(int selector, int id, std::function<void(QVDrawNode&)> const& use);
