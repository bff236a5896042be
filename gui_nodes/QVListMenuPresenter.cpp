/*
 * Shows a view's menu items as a pop-up and returns the chosen position. Binding stores the pool
 * and toolkit and installs the presenter in both view classes; unbinding reverses this. Each
 * presentation builds a temporary menu, copies the item states into it, waits for the choice and
 * writes a checkable item's new state back.
 */
#include "gui_nodes/QVListMenuPresenter.h"

#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVMenu.h"
#include "gui_nodes/QVNodeBrowser.h"
#include "gui_nodes/QVNodePlaylist.h"

namespace {

QVMenuIdPool* boundPool = nullptr;
QVToolkitServices* boundToolkit = nullptr;

// The data pointer is the address of present's local result, which therefore is declared before
// the menu and outlives it.
void remember(void* data, int index, void*) { *static_cast<int*>(data) = index; }

}  // namespace

namespace QVListMenuPresenter {

void bind(QVMenuIdPool& pool, QVToolkitServices& toolkit) {
  boundPool = &pool;
  boundToolkit = &toolkit;
  QVNodePlaylist::menuPresenter = &present;
  QVNodeBrowser::menuPresenter = &present;
}

void unbind(QVMenuIdPool& pool) {
  if (boundPool != &pool) return;
  QVNodePlaylist::menuPresenter = nullptr;
  QVNodeBrowser::menuPresenter = nullptr;
  boundPool = nullptr;
  boundToolkit = nullptr;
}

int present(QVDrawNode* view, QVListMenuItems& items, float x, float y) {
  if (boundPool == nullptr || boundToolkit == nullptr || items.empty()) return -1;
  int chosen = -1;
  {
    // Built for this opening only: its ids go back to the pool when it goes.
    QVMenu menu(*boundPool, *boundToolkit, view != nullptr ? view->manager : nullptr);
    menu.setCallback(&remember, &chosen);
    for (int i = 0; i < static_cast<int>(items.size()) && i < QVMenu::kMaxItems; ++i) {
      QVListMenuItem const& item = items[static_cast<size_t>(i)];
      menu.addItem(item.text, nullptr, item.checkable);
      // Separators have no state to set but still use up a position, so i stays equal to the index
      // in items.
      if (item.text.isEmpty()) continue;
      menu.setItemEnabled(i, item.enabled);
      if (item.checkable) menu.setItemChecked(i, item.checked);
    }
    // Modal: the chosen item's command has arrived when this returns.
    menu.showMenu(x, y);
  }
  if (chosen < 0 || chosen >= static_cast<int>(items.size())) return -1;
  QVListMenuItem& item = items[static_cast<size_t>(chosen)];
  if (item.checkable) item.checked = !item.checked;
  return chosen;
}

}  // namespace QVListMenuPresenter
