/*
 * Keeps a slot's function in a variant, so it can be called only through the signature it was
 * stored with. A null function leaves the slot empty, because the call methods test which form is
 * held and not the pointer itself.
 */
#include "gui_nodes/QVNodeHandler.h"

QVNodeHandler::QVNodeHandler(TNodeActionFunc fn) {
  if (fn != nullptr) fn_ = fn;
}
QVNodeHandler::QVNodeHandler(TNodeMoveFunc fn) {
  if (fn != nullptr) fn_ = fn;
}
QVNodeHandler::QVNodeHandler(TNodeKeyFunc fn) {
  if (fn != nullptr) fn_ = fn;
}

// Works only while Form lists its values in the variant's order: a stored move function has index
// 2, which is Form::Move.
QVNodeHandler::Form QVNodeHandler::form() const { return static_cast<Form>(fn_.index()); }

bool QVNodeHandler::callAction(int value, int callbackId, int deck, QVDrawNode* node) const {
  auto const* fn = std::get_if<TNodeActionFunc>(&fn_);
  if (fn == nullptr) return false;
  (*fn)(value, callbackId, deck, node);
  return true;
}

bool QVNodeHandler::callMove(int value, int x, int y, int button, int callbackId, int deck,
                             QVDrawNode* node) const {
  auto const* fn = std::get_if<TNodeMoveFunc>(&fn_);
  if (fn == nullptr) return false;
  (*fn)(value, x, y, button, callbackId, deck, node);
  return true;
}

bool QVNodeHandler::callKey(int key, int modifiers, QVDrawNode* node) const {
  auto const* fn = std::get_if<TNodeKeyFunc>(&fn_);
  return fn != nullptr && (*fn)(key, modifiers, node);
}
