// The command ids of popup menu items, 6000 to 10095. The main frame owns one pool and
// routes every chosen command id through dispatch(). A menu takes an id per item and gives
// them all back when it is cleared or deleted, so menus rebuilt on every opening (drop-downs,
// per-skin menus) never run out; the lowest free id is handed out first. Main thread only.
#pragma once

#include <array>

class QVMenu;

class QVMenuIdPool {
 public:
  static constexpr int kFirstId = 6000;
  static constexpr int kIdCount = 4096;

  // An id for item `index` of `menu`; -1, logged, when every id is taken.
  int acquire(QVMenu* menu, int index);
  // Gives an id back; ids outside the range or already free are ignored.
  void release(int id);
  // Calls the owning menu's internalCallback with the item's index. An id that is free (its
  // menu was cleared or deleted while the selection was on its way) is logged and ignored.
  bool dispatch(int id);
  int idsInUse() const { return inUse_; }

 private:
  struct Owner {
    QVMenu* menu = nullptr;
    int index = -1;
  };
  std::array<Owner, kIdCount> owners_{};
  int lowestMaybeFree_ = 0;
  int inUse_ = 0;
};
