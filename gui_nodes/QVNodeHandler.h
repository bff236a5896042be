// The handler slots every skin node carries. The application core stores plain functions in
// them when it binds actions to nodes; the node's event code calls them. Every node has the
// same 13 numbered slots (1..13); a control class names the ones it uses, so code that binds
// by number and code that reads a named slot reach the same storage. A slot holds one of
// three call forms and is called only in that form. Main thread.
#pragma once

#include <variant>

class QVDrawNode;

using TNodeActionFunc = void (*)(int value, int callbackId, int deck, QVDrawNode* node);
using TNodeMoveFunc = void (*)(int value, int x, int y, int button, int callbackId, int deck, QVDrawNode* node);
// Returns whether the key was used, so that an unused key can go on to the default handler.
using TNodeKeyFunc = bool (*)(int key, int modifiers, QVDrawNode* node);

class QVNodeHandler {
 public:
  enum class Form { Empty, Action, Move, Key };

  QVNodeHandler() = default;
  QVNodeHandler(TNodeActionFunc fn);  // NOLINT: a slot is assigned a function
  QVNodeHandler(TNodeMoveFunc fn);    // NOLINT
  QVNodeHandler(TNodeKeyFunc fn);     // NOLINT

  Form form() const;
  bool isEmpty() const { return form() == Form::Empty; }

  // Each calls the function when the slot holds that form and tells whether it did; a key
  // call also answers false when the function did not use the key.
  bool callAction(int value, int callbackId, int deck, QVDrawNode* node) const;
  bool callMove(int value, int x, int y, int button, int callbackId, int deck, QVDrawNode* node) const;
  bool callKey(int key, int modifiers, QVDrawNode* node) const;

 private:
  std::variant<std::monostate, TNodeActionFunc, TNodeMoveFunc, TNodeKeyFunc> fn_;
};

constexpr int kNodeHandlerSlots = 13;

// Slot numbers by control class.
namespace QVImageSlots {
constexpr int kLeftDown = 1;
constexpr int kLeftUp = 2;
constexpr int kRightDown = 3;
constexpr int kRightUp = 4;
constexpr int kMove = 5;
constexpr int kDoubleClick = 6;
}  // namespace QVImageSlots

namespace QVButtonSlots {
constexpr int kLeftDown = 1;
constexpr int kLeftUp = 2;
constexpr int kRightDown = 3;
constexpr int kRightUp = 4;
constexpr int kDoubleClick = 5;
}  // namespace QVButtonSlots

namespace QVSliderSlots {
constexpr int kValueChanged = 1;
constexpr int kUserChanged = 2;
constexpr int kRelease = 3;
constexpr int kLeftDown = 4;
constexpr int kLeftUp = 5;
constexpr int kRightDown = 6;
constexpr int kRightUp = 7;
constexpr int kDoubleClick = 8;
}  // namespace QVSliderSlots
