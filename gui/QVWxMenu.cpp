#include "gui/QVWxMenu.h"

#include "gui/QVWxText.h"

void QVWxMenu::append(int id, QVString const& label, bool checkable) {
  wxString const text = CharTowxString(label.toStdString().c_str());
  menu_.Append(id, text, wxEmptyString, checkable ? wxITEM_CHECK : wxITEM_NORMAL);
}

void QVWxMenu::appendSeparator() { menu_.AppendSeparator(); }

void QVWxMenu::removeAll() {
  while (menu_.GetMenuItemCount() > 0) menu_.Destroy(menu_.FindItemByPosition(0));
}

void QVWxMenu::setLabel(int id, QVString const& label) {
  if (menu_.FindItem(id) != nullptr) menu_.SetLabel(id, CharTowxString(label.toStdString().c_str()));
}

void QVWxMenu::enable(int id, bool on) {
  if (menu_.FindItem(id) != nullptr) menu_.Enable(id, on);
}

void QVWxMenu::check(int id, bool on) {
  wxMenuItem* item = menu_.FindItem(id);
  if (item != nullptr && item->IsCheckable()) menu_.Check(id, on);
}

bool QVWxMenu::isChecked(int id) const {
  wxMenuItem const* item = menu_.FindItem(id);
  return item != nullptr && item->IsCheckable() && item->IsChecked();
}
