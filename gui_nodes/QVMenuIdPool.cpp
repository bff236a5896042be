/*
 * Maps each command id to a menu and item index through a fixed table of slots, id 6000 being slot
 * 0. acquire fills a slot, release empties it and dispatch reads it; lowestMaybeFree_ shortens the
 * search, since no slot below it is free.
 */
#include "gui_nodes/QVMenuIdPool.h"

#include <algorithm>

#include "common/QVLogging.h"
#include "gui_nodes/QVMenu.h"

int QVMenuIdPool::acquire(QVMenu* menu, int index) {
  for (int slot = lowestMaybeFree_; slot < kIdCount; ++slot) {
    if (owners_[slot].menu != nullptr) continue;
    owners_[slot] = {menu, index};
    lowestMaybeFree_ = slot + 1;
    ++inUse_;
    return kFirstId + slot;
  }
  // Further calls now fail without a search until a release lowers the mark.
  lowestMaybeFree_ = kIdCount;
  QVLOG("error: QVMenuIdPool > all %d menu command ids are in use", kIdCount);
  return -1;
}

void QVMenuIdPool::release(int id) {
  int const slot = id - kFirstId;
  if (slot < 0 || slot >= kIdCount || owners_[slot].menu == nullptr) return;
  owners_[slot] = {};
  --inUse_;
  lowestMaybeFree_ = std::min(lowestMaybeFree_, slot);
}

bool QVMenuIdPool::dispatch(int id) {
  int const slot = id - kFirstId;
  if (slot < 0 || slot >= kIdCount || owners_[slot].menu == nullptr) {
    QVLOG("error: OnMenuSelected > command id %d NOT_FOUND, ignored", id);
    return false;
  }
  // Copied because the callback may clear its menu and so empty this slot.
  Owner const owner = owners_[slot];
  owner.menu->internalCallback(owner.index);
  return true;
}
