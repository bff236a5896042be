// QVMenu: the popup menu of skin controls (drop-downs, list headers, context menus). Up to
// 256 items, each a label, a caller-owned parameter and enabled and checked flags; an empty
// label is a separator, which still takes an index. The menu pops up at skin coordinates over
// the main window and reports the chosen item's index and parameter to one callback.
//
// Each labelled item holds a command id from the pool while it exists; clearItems and the
// destructor give the ids back. Main thread only. The pool, the toolkit and the manager
// outlive the menu.
#pragma once

#include <memory>
#include <vector>

#include "common/QVString.h"

class QVMenuIdPool;
class QVNodeManager;
class QVToolkitMenu;
class QVToolkitServices;

using TQVMenuCallback = void (*)(void* data, int index, void* param);

class QVMenu {
 public:
  static constexpr int kMaxItems = 256;

  // manager may be null: the menu then pops up at the coordinates as given.
  QVMenu(QVMenuIdPool& pool, QVToolkitServices& toolkit, QVNodeManager* manager);
  virtual ~QVMenu();
  QVMenu(QVMenu const&) = delete;
  QVMenu& operator=(QVMenu const&) = delete;

  void addItem(QVString const& label, void* param, bool checkable);
  void clearItems();
  int getItemCount() const { return static_cast<int>(items_.size()); }

  // Skin pixels; nothing without items.
  void showMenu(float x, float y);
  void setCallback(TQVMenuCallback fn, void* data);
  // The main frame's entry for a chosen item; an index out of range gives a null parameter.
  void internalCallback(int index);

  // Index arguments out of 0..count-1 are ignored (getters answer "", null, false).
  QVString getItem(int index) const;
  void setItem(int index, QVString const& label);
  void* getItemParam(int index) const;
  void setItemParam(int index, void* param);
  int getItemIndexFromParam(void* param) const;
  void setItemEnabled(int index, bool on);
  bool getItemEnabled(int index) const;
  void setItemChecked(int index, bool on);
  bool getItemChecked(int index);
  // The command id of an item, -1 for a separator or out of range.
  int getItemId(int index) const;

 private:
  struct Item {
    QVString label;
    void* param = nullptr;
    bool enabled = true;
    bool checked = false;
    int id = -1;
  };
  bool inRange(int index) const { return index >= 0 && index < getItemCount(); }
  // The item with a toolkit command, or null.
  Item* commandItem(int index);

  QVMenuIdPool& pool_;
  QVToolkitServices& toolkit_;
  QVNodeManager* manager_;
  std::unique_ptr<QVToolkitMenu> menu_;
  std::vector<Item> items_;
  TQVMenuCallback callback_ = nullptr;
  void* callbackData_ = nullptr;
};
