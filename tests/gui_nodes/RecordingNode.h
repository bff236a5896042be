// A node that records the events reaching its own executeAction and the show and enable
// calls made on it, and the manager that owns the nodes of one test.
#pragma once

#include <string>
#include <vector>

#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVNodeManager.h"

struct RecordedEvent {
  int code;
  float x, y;
  int button;
  int key;
  bool operator==(RecordedEvent const&) const = default;
};

class RecordingNode : public QVDrawNode {
 public:
  RecordingNode(QVNodeManager* manager, QVDrawNode* parent, float scale = 1.0f)
      : QVDrawNode(manager, parent, scale, 0, -1, -1) {}

  bool executeAction(int code, int, float x, float y, int button, int key, int, int, int, int, wchar_t,
                     int) override {
    events.push_back({code, x, y, button, key});
    return true;
  }
  void show(int value, bool recurse) override {
    calls.push_back("show " + std::to_string(value));
    QVDrawNode::show(value, recurse);
  }
  void enable(int value, bool recurse) override {
    calls.push_back("enable " + std::to_string(value));
    QVDrawNode::enable(value, recurse);
  }

  // Shows the node at (x, y), w x h, in its parent's pixels.
  void placeAt(float x, float y, float w, float h) {
    posX = x;
    posY = y;
    width = w;
    height = h;
    shown = 1;
  }

  std::vector<int> codes() const {
    std::vector<int> out;
    for (RecordedEvent const& event : events) out.push_back(event.code);
    return out;
  }

  // Sends a press of the left (0), right (1) or middle (2) button through the event entry.
  bool press(int button = 0) { return executeActionInternal(kNodeButtonDown, 0, 1, 1, button, -1, 0, -1, -1, -1, L' ', -1); }
  bool send(int code) { return executeActionInternal(code, 0, 1, 1, 0, -1, 0, -1, -1, -1, L' ', -1); }

  std::vector<RecordedEvent> events;
  std::vector<std::string> calls;
};
