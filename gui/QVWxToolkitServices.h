// The toolkit services over wxWidgets: stock cursors set as the global cursor, and popup
// menus over the main window. The main window's menu commands in the popup id range go to
// `onCommand` (the main frame passes its command-id pool's dispatch). Main thread only; the
// window outlives this object.
#pragma once

#include <functional>

#include "gui/QVToolkitServices.h"

class wxCommandEvent;
class wxWindow;

class QVWxToolkitServices : public QVToolkitServices {
 public:
  QVWxToolkitServices(wxWindow* mainWindow, int firstCommandId, int lastCommandId,
                      std::function<void(int id)> onCommand);
  ~QVWxToolkitServices() override;
  QVWxToolkitServices(QVWxToolkitServices const&) = delete;
  QVWxToolkitServices& operator=(QVWxToolkitServices const&) = delete;

  void setCursor(QVCursorType type) override;
  std::unique_ptr<QVToolkitMenu> createMenu() override;
  void popupMenu(QVToolkitMenu& menu, int x, int y) override;

 private:
  void onMenu(wxCommandEvent& event);

  wxWindow* window_;
  int firstId_;
  int lastId_;
  std::function<void(int id)> onCommand_;
};
