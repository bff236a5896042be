// Handler slots for control tests: every slot of a node set to a function that appends
// (slot, value) to one list, so a test reads which slots were called, in order, with what.
#pragma once

#include <utility>
#include <vector>

#include "gui_nodes/QVDrawNode.h"

struct RecordedSlotCall {
  int slot;
  int value;
  int deck = 0;
  bool operator==(RecordedSlotCall const& other) const { return slot == other.slot && value == other.value; }
};

inline std::vector<RecordedSlotCall>& recordedSlotCalls() {
  static std::vector<RecordedSlotCall> calls;
  return calls;
}

template <int Slot>
void recordSlotCall(int value, int, int deck, QVDrawNode*) {
  recordedSlotCalls().push_back({Slot, value, deck});
}

template <int... Slots>
void bindRecordingSlots(QVDrawNode& node, std::integer_sequence<int, Slots...>) {
  (node.setHandler(Slots + 1, &recordSlotCall<Slots + 1>), ...);
}

// Binds every action slot (1..13) of the node to the recorder and empties the list.
inline void recordAllSlots(QVDrawNode& node) {
  bindRecordingSlots(node, std::make_integer_sequence<int, kNodeHandlerSlots>{});
  recordedSlotCalls().clear();
}
