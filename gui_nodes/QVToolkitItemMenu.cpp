#include "gui_nodes/QVToolkitItemMenu.h"

#include <memory>

namespace {

QVMenuIdPool* boundPool = nullptr;
QVToolkitServices* boundToolkit = nullptr;

std::unique_ptr<QVItemMenu> makeBound(QVNodeManager* manager, QVDrawNode*, float, int, int) {
  if (boundPool == nullptr || boundToolkit == nullptr) return std::make_unique<QVItemMenu>();
  return std::make_unique<QVToolkitItemMenu>(*boundPool, *boundToolkit, manager);
}

}  // namespace

QVToolkitItemMenu::QVToolkitItemMenu(QVMenuIdPool& pool, QVToolkitServices& toolkit, QVNodeManager* manager)
    : menu_(pool, toolkit, manager) {
  menu_.setCallback(&QVToolkitItemMenu::chosen, this);
}

void QVToolkitItemMenu::bind(QVMenuIdPool& pool, QVToolkitServices& toolkit) {
  boundPool = &pool;
  boundToolkit = &toolkit;
  QVItemMenu::setFactory(&makeBound);
}

void QVToolkitItemMenu::unbind() {
  QVItemMenu::setFactory(nullptr);
  boundPool = nullptr;
  boundToolkit = nullptr;
}

void QVToolkitItemMenu::addItem(QVString const& label) {
  if (getItemCount() >= kMaxItems) return;
  QVItemMenu::addItem(label);
  menu_.addItem(label, nullptr, false);
}

void QVToolkitItemMenu::clearItems() {
  QVItemMenu::clearItems();
  menu_.clearItems();
}

void QVToolkitItemMenu::showMenu(float x, float y) { menu_.showMenu(x, y); }

void QVToolkitItemMenu::chosen(void* data, int index, void*) {
  static_cast<QVToolkitItemMenu*>(data)->internalCallback(index);
}
