/*
 * Holds a menu's items as plain records and builds the wxMenu from them when it is asked for.
 * menuCurrent_ says whether the two agree: while it is set, label, enable and check changes go to
 * both, and adding or removing items clears it through itemsChanging, so the next wx() builds
 * afresh.
 */
#include "gui/QVWxMenu.h"

#include "gui/QVWxText.h"

QVWxMenu::QVWxMenu() = default;

QVWxMenu::~QVWxMenu() = default;

void QVWxMenu::append(int id, QVString const& label, bool checkable) {
  // Must come before the list is touched: it reads the ticks back from the toolkit menu by the ids
  // in items_.
  itemsChanging();
  items_.push_back({id, label, checkable});
}

void QVWxMenu::appendSeparator() {
  itemsChanging();
  items_.push_back({});
}

void QVWxMenu::removeAll() {
  itemsChanging();
  items_.clear();
}

void QVWxMenu::setLabel(int id, QVString const& label) {
  Item* item = find(id);
  if (item == nullptr) return;
  item->label = label;
  if (menuCurrent_) menu_->SetLabel(id, CharTowxString(label.toStdString().c_str()));
}

void QVWxMenu::enable(int id, bool on) {
  Item* item = find(id);
  if (item == nullptr) return;
  item->enabled = on;
  if (menuCurrent_) menu_->Enable(id, on);
}

void QVWxMenu::check(int id, bool on) {
  Item* item = find(id);
  if (item == nullptr || !item->checkable) return;
  item->checked = on;
  if (menuCurrent_) menu_->Check(id, on);
}

bool QVWxMenu::isChecked(int id) const {
  for (Item const& item : items_) {
    if (item.id != id || !item.checkable) continue;
    // The user may have toggled it in the open menu.
    return menuCurrent_ ? menu_->IsChecked(id) : item.checked;
  }
  return false;
}

wxMenu& QVWxMenu::wx() {
  if (menuCurrent_) return *menu_;
  // Frees the previous wxMenu, so a reference from an earlier wx() is dead after a rebuild.
  menu_ = std::make_unique<wxMenu>();
  for (Item const& item : items_) {
    if (item.id == kSeparator) {
      menu_->AppendSeparator();
      continue;
    }
    menu_->Append(item.id, CharTowxString(item.label.toStdString().c_str()), wxEmptyString,
                  item.checkable ? wxITEM_CHECK : wxITEM_NORMAL);
    if (!item.enabled) menu_->Enable(item.id, false);
    if (item.checked) menu_->Check(item.id, true);
  }
  menuCurrent_ = true;
  return *menu_;
}

QVWxMenu::Item* QVWxMenu::find(int id) {
  // Separators share the id -1, so a lookup of it would hit the first of them.
  if (id == kSeparator) return nullptr;
  for (Item& item : items_) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

void QVWxMenu::itemsChanging() {
  if (!menuCurrent_) return;
  for (Item& item : items_) {
    if (item.checkable) item.checked = menu_->IsChecked(item.id);
  }
  menuCurrent_ = false;
}
