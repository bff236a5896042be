/*
 * Backs a control's item menu with a pop-up menu while a command-id pool and toolkit are bound.
 * bind() installs a factory that builds these objects, and a choice in the pop-up comes back
 * through chosen() to the base class. The set of live menus lets unbind() reach those that still
 * exist.
 */
#include "gui_nodes/QVToolkitItemMenu.h"

#include <memory>
#include <set>

namespace {

QVMenuIdPool* boundPool = nullptr;
QVToolkitServices* boundToolkit = nullptr;
std::set<QVToolkitItemMenu*> liveMenus;

std::unique_ptr<QVItemMenu> makeBound(QVNodeManager* manager, QVDrawNode*, float, int, int) {
  if (boundPool == nullptr || boundToolkit == nullptr) return std::make_unique<QVItemMenu>();
  return std::make_unique<QVToolkitItemMenu>(*boundPool, *boundToolkit, manager);
}

}  // namespace

QVToolkitItemMenu::QVToolkitItemMenu(QVMenuIdPool& pool, QVToolkitServices& toolkit, QVNodeManager* manager)
    : pool_(&pool), menu_(std::make_unique<QVMenu>(pool, toolkit, manager)) {
  menu_->setCallback(&QVToolkitItemMenu::chosen, this);
  liveMenus.insert(this);
}

QVToolkitItemMenu::~QVToolkitItemMenu() { liveMenus.erase(this); }

void QVToolkitItemMenu::bind(QVMenuIdPool& pool, QVToolkitServices& toolkit) {
  boundPool = &pool;
  boundToolkit = &toolkit;
  QVItemMenu::setFactory(&makeBound);
}

void QVToolkitItemMenu::unbind(QVMenuIdPool& pool) {
  // Their ids go back while the pool is still there.
  for (QVToolkitItemMenu* menu : liveMenus) {
    // Only the inner menu is destroyed, so the set being walked does not change; showMenu() then
    // falls back to the base class.
    if (menu->pool_ == &pool) menu->menu_.reset();
  }
  if (boundPool != &pool) return;
  QVItemMenu::setFactory(nullptr);
  boundPool = nullptr;
  boundToolkit = nullptr;
}

void QVToolkitItemMenu::addItem(QVString const& label) {
  // Stopping here for both lists keeps their indexes equal, which chosen() relies on.
  if (getItemCount() >= kMaxItems) return;
  QVItemMenu::addItem(label);
  if (menu_) menu_->addItem(label, nullptr, false);
}

void QVToolkitItemMenu::clearItems() {
  QVItemMenu::clearItems();
  if (menu_) menu_->clearItems();
}

void QVToolkitItemMenu::showMenu(float x, float y) {
  if (menu_)
    menu_->showMenu(x, y);
  else
    QVItemMenu::showMenu(x, y);
}

void QVToolkitItemMenu::chosen(void* data, int index, void*) {
  static_cast<QVToolkitItemMenu*>(data)->internalCallback(index);
}
