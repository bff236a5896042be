// A popup menu over wxMenu, addressed by command id. Main thread only.
//
// The items are kept here and become toolkit items only when the menu is wanted (wx(), which
// the popup calls): each toolkit item is a widget, and a skin's drop-downs are filled when it
// loads and refilled on every effect change, while most are never opened. After a change
// the toolkit menu is made again from the items at its next use.
#pragma once

#include <wx/menu.h>

#include <memory>
#include <vector>

#include "gui/QVToolkitServices.h"

class QVWxMenu : public QVToolkitMenu {
 public:
  QVWxMenu();
  ~QVWxMenu() override;

  void append(int id, QVString const& label, bool checkable) override;
  void appendSeparator() override;
  void removeAll() override;
  void setLabel(int id, QVString const& label) override;
  void enable(int id, bool on) override;
  void check(int id, bool on) override;
  bool isChecked(int id) const override;

  // The toolkit menu holding the items as they are now.
  wxMenu& wx();

 private:
  static constexpr int kSeparator = -1;
  struct Item {
    int id = kSeparator;
    QVString label;
    bool checkable = false;
    bool enabled = true;
    bool checked = false;
  };
  Item* find(int id);
  // The toolkit menu stays as it is while the items change no further than labels, enabling and
  // checks, which go to both; adding or removing items leaves it to be made again. The check
  // marks the user set in an open menu are taken back first.
  void itemsChanging();

  std::vector<Item> items_;
  std::unique_ptr<wxMenu> menu_;
  bool menuCurrent_ = false;
};
