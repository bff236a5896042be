// A popup menu over wxMenu, addressed by command id. Main thread only.
#pragma once

#include <wx/menu.h>

#include "gui/QVToolkitServices.h"

class QVWxMenu : public QVToolkitMenu {
 public:
  void append(int id, QVString const& label, bool checkable) override;
  void appendSeparator() override;
  void removeAll() override;
  void setLabel(int id, QVString const& label) override;
  void enable(int id, bool on) override;
  void check(int id, bool on) override;
  bool isChecked(int id) const override;

  wxMenu& wx() { return menu_; }

 private:
  wxMenu menu_;
};
