/*
 * Keeps its own record of each item in step with a toolkit menu. A labelled item gets a command id
 * from the shared pool and is appended to the toolkit menu under it; later changes of label,
 * enabled state or check mark go to the record first and then to the toolkit through that id. A
 * choice comes back through the pool, which calls internalCallback with the index stored at
 * acquire time, so items are only appended or cleared together, never moved.
 */
#include "gui_nodes/QVMenu.h"

#include <cmath>

#include "common/QVLogging.h"
#include "gui_nodes/QVMenuIdPool.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui/QVToolkitServices.h"

QVMenu::QVMenu(QVMenuIdPool& pool, QVToolkitServices& toolkit, QVNodeManager* manager)
    : pool_(pool), toolkit_(toolkit), manager_(manager), menu_(toolkit.createMenu()) {
  items_.reserve(kMaxItems);
}

QVMenu::~QVMenu() { clearItems(); }

void QVMenu::addItem(QVString const& label, void* param, bool checkable) {
  if (getItemCount() >= kMaxItems) return;
  Item item{label, param};
  if (label.isEmpty()) {
    menu_->appendSeparator();
  } else {
    // The index stored with the id is the position that push_back gives the item below, so with
    // three items present the new one is stored as index 3.
    item.id = pool_.acquire(this, getItemCount());
    // Without an id the item is still shown (and its index kept) but cannot be chosen.
    menu_->append(item.id, label, checkable);
  }
  items_.push_back(item);
}

void QVMenu::clearItems() {
  // The toolkit entries go before the ids, so no entry is left with an id the pool may hand to
  // another menu. Separators hold -1, which release ignores.
  menu_->removeAll();
  for (Item const& item : items_) pool_.release(item.id);
  items_.clear();
}

void QVMenu::showMenu(float x, float y) {
  if (items_.empty()) return;
  float ratioX = 1.0f;
  float ratioY = 1.0f;
  if (manager_ == nullptr) {
    QVLOG("ERROR: can not get manager for QVMenu");
  } else {
    ratioX = manager_->getWindowRatioX();
    ratioY = manager_->getWindowRatioY();
  }
  // With a ratio of 1.5, a skin x of 300 pops up at 200.
  toolkit_.popupMenu(*menu_, static_cast<int>(std::lrintf(x / ratioX)), static_cast<int>(std::lrintf(y / ratioY)));
}

void QVMenu::setCallback(TQVMenuCallback fn, void* data) {
  callback_ = fn;
  callbackData_ = data;
}

void QVMenu::internalCallback(int index) {
  if (callback_ == nullptr) return;
  callback_(callbackData_, index, getItemParam(index));
}

QVString QVMenu::getItem(int index) const { return inRange(index) ? items_[index].label : QVString(); }

// Null for a separator and for an item the pool had no id for; the setters then change the record
// alone.
QVMenu::Item* QVMenu::commandItem(int index) {
  if (!inRange(index) || items_[index].id < 0) return nullptr;
  return &items_[index];
}

void QVMenu::setItem(int index, QVString const& label) {
  if (!inRange(index)) return;
  items_[index].label = label;
  if (Item const* item = commandItem(index)) menu_->setLabel(item->id, label);
}

void* QVMenu::getItemParam(int index) const { return inRange(index) ? items_[index].param : nullptr; }

void QVMenu::setItemParam(int index, void* param) {
  if (inRange(index)) items_[index].param = param;
}

// The first match wins, and a null param also matches separators added with a null param.
int QVMenu::getItemIndexFromParam(void* param) const {
  for (int index = 0; index < getItemCount(); ++index) {
    if (items_[index].param == param) return index;
  }
  return -1;
}

void QVMenu::setItemEnabled(int index, bool on) {
  if (!inRange(index) || items_[index].enabled == on) return;
  items_[index].enabled = on;
  if (Item const* item = commandItem(index)) menu_->enable(item->id, on);
}

bool QVMenu::getItemEnabled(int index) const { return inRange(index) && items_[index].enabled; }

void QVMenu::setItemChecked(int index, bool on) {
  if (!inRange(index) || items_[index].checked == on) return;
  items_[index].checked = on;
  if (Item const* item = commandItem(index)) menu_->check(item->id, on);
}

bool QVMenu::getItemChecked(int index) {
  if (!inRange(index)) return false;
  // The user may have toggled a check item in the open menu; the toolkit knows.
  if (Item* item = commandItem(index)) item->checked = menu_->isChecked(item->id);
  return items_[index].checked;
}

int QVMenu::getItemId(int index) const { return inRange(index) ? items_[index].id : -1; }
