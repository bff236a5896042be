/*
 * Holds a plain list of labels as the default menu, unless a bound factory supplies the object
 * instead. Choices come back by item index and go on to the one registered callback, if there is
 * one.
 */
#include "gui_nodes/QVItemMenu.h"

#include <atomic>

#include "common/QVLogging.h"

namespace {
std::atomic<QVItemMenu::Factory> boundFactory{nullptr};
}  // namespace

std::unique_ptr<QVItemMenu> QVItemMenu::create(QVNodeManager* manager, QVDrawNode* parent, float scale, int deck,
                                               int callbackId) {
  // Loaded once into a local, so the pointer tested is the pointer called even if setFactory
  // stores another value in between.
  Factory const factory = boundFactory.load();
  if (factory != nullptr) return factory(manager, parent, scale, deck, callbackId);
  return std::make_unique<QVItemMenu>();
}

void QVItemMenu::setFactory(Factory factory) { boundFactory.store(factory); }

void QVItemMenu::addItem(QVString const& label) {
  if (getItemCount() < kMaxItems) labels_.push_back(label);
}

void QVItemMenu::clearItems() { labels_.clear(); }

QVString QVItemMenu::getItem(int index) const {
  if (index < 0 || index >= getItemCount()) return QVString();
  return labels_[static_cast<size_t>(index)];
}

void QVItemMenu::showMenu(float x, float y) {
  if (labels_.empty()) return;
  QVLOG("ERROR: no pop-up menu bound to show %d items at %.0f, %.0f", getItemCount(), x, y);
}

void QVItemMenu::setCallback(Callback fn, void* data) {
  callback_ = fn;
  callbackData_ = data;
}

void QVItemMenu::internalCallback(int index) {
  if (callback_ != nullptr) callback_(callbackData_, index);
}
