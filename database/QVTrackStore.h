// QVTrackStore: the database's records by id. Records sit in slots of a deque, so that a walk
// over the whole library (the searches, dead-file removal) reads memory in order instead of
// chasing hash nodes, and a record's address stays put while others are added; an id maps to
// its slot. Slots of removed records are reused. Not thread-safe: QVDatabase's lock guards it.
#pragma once

#include <deque>
#include <unordered_map>
#include <vector>

#include "database/TQVDatabaseTrack.h"

class QVTrackStore {
 public:
  TQVDatabaseTrack* find(int id) {
    auto it = slotOfId_.find(id);
    return it == slotOfId_.end() ? nullptr : &slots_[it->second];
  }
  bool contains(int id) const { return slotOfId_.count(id) != 0; }
  int size() const { return static_cast<int>(slotOfId_.size()); }

  // Stores a copy of the record under its id (>= 0), replacing any record stored there.
  TQVDatabaseTrack& store(TQVDatabaseTrack const& record) {
    if (TQVDatabaseTrack* stored = find(record.id)) return *stored = record;
    int slot;
    if (!freeSlots_.empty()) {
      slot = freeSlots_.back();
      freeSlots_.pop_back();
      slots_[slot] = record;
    } else {
      slot = static_cast<int>(slots_.size());
      slots_.push_back(record);
    }
    slotOfId_.emplace(record.id, slot);
    return slots_[slot];
  }

  void erase(int id) {
    auto it = slotOfId_.find(id);
    if (it == slotOfId_.end()) return;
    slots_[it->second] = TQVDatabaseTrack();  // frees the texts; id -1 marks the slot free
    freeSlots_.push_back(it->second);
    slotOfId_.erase(it);
  }

  template <typename F>
  void forEach(F&& f) {
    for (TQVDatabaseTrack& record : slots_) {
      if (record.id >= 0) f(record);
    }
  }
  // For walks under the shared lock, which must not change a record.
  template <typename F>
  void forEach(F&& f) const {
    for (TQVDatabaseTrack const& record : slots_) {
      if (record.id >= 0) f(record);
    }
  }

 private:
  std::deque<TQVDatabaseTrack> slots_;
  std::vector<int> freeSlots_;
  std::unordered_map<int, int> slotOfId_;
};
