// QVToolkitItemMenu: a skin control's item menu shown as a real pop-up (QVMenu over the
// toolkit). The owner of the command-id pool and the toolkit services (the main frame) binds
// it with bind(); from then on every control that makes an item menu gets one of these, each
// item holding a command id while it exists. Main thread only. Menus made while bound must be
// gone before unbind() and before the pool and services they use.
#pragma once

#include "gui_nodes/QVItemMenu.h"
#include "gui_nodes/QVMenu.h"

class QVToolkitItemMenu : public QVItemMenu {
 public:
  QVToolkitItemMenu(QVMenuIdPool& pool, QVToolkitServices& toolkit, QVNodeManager* manager);
  ~QVToolkitItemMenu() override;

  static void bind(QVMenuIdPool& pool, QVToolkitServices& toolkit);
  // Only the binding of `pool`: a later window's binding stays.
  static void unbind(QVMenuIdPool& pool);

  void addItem(QVString const& label) override;
  void clearItems() override;
  void showMenu(float x, float y) override;

 private:
  static void chosen(void* data, int index, void* param);

  QVMenuIdPool* pool_;
  std::unique_ptr<QVMenu> menu_;  // null once unbound
};
