// What the control tests share: the recording texture engine with a skin image to draw
// sprites from, skin attributes from a short list, events through a node's event entry, and
// handler slots that record their calls.
#pragma once

#include <atomic>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/QVParameterList.h"
#include "gui_nodes/QVDrawNode.h"
#include "opengl_directx/QVTexture.h"
#include "tests/support/gl/RecordingTexture.h"

// One recorded texture call: its operation and numbers.
struct DrawCall {
  std::string op;
  std::vector<double> v;
};

inline std::vector<DrawCall> drawCalls(QVTexture* texture, std::string const& op) {
  std::vector<DrawCall> out;
  if (texture == nullptr) return out;
  for (std::string const& line : static_cast<RecordingTexture*>(texture)->calls) {
    std::istringstream in(line);
    in.imbue(std::locale::classic());
    DrawCall call;
    in >> call.op;
    if (call.op != op) continue;
    for (double value; in >> value;) call.v.push_back(value);
    out.push_back(call);
  }
  return out;
}

inline void forgetDrawCalls(QVTexture* texture) {
  if (texture != nullptr) static_cast<RecordingTexture*>(texture)->calls.clear();
}

// The recording engine and a skin image texture for the life of a test.
class RecordedSkin {
 public:
  RecordedSkin() {
    RecordingTexture::install();
    QVDrawNode::mainTexture = QVTexture::createTexture(0, 1.0f);
  }
  ~RecordedSkin() {
    delete QVDrawNode::mainTexture;
    QVDrawNode::mainTexture = nullptr;
    QVTexture::registerEngine(RecordingTexture::kEngine, nullptr);
    QVTexture::setRenderEngine(0, nullptr, nullptr);
  }
  RecordedSkin(RecordedSkin const&) = delete;
  RecordedSkin& operator=(RecordedSkin const&) = delete;

  // The skin image's sprite draws since the last call.
  std::vector<DrawCall> takeSprites() {
    std::vector<DrawCall> out = drawCalls(QVDrawNode::mainTexture, "drawRect");
    forgetDrawCalls(QVDrawNode::mainTexture);
    return out;
  }
};

// Draws a node frame after frame on a thread of its own, as the render thread does while the
// main thread and scripts change the control, until it goes. Each frame's draws are dropped.
class FramesOnAnotherThread {
 public:
  explicit FramesOnAnotherThread(QVDrawNode& node)
      : thread_([this, &node] {
          while (!stop_.load()) {
            node.render(0.016);
            forgetDrawCalls(QVDrawNode::mainTexture);
            if (node.texture != nullptr) forgetDrawCalls(node.texture);
            frames_.fetch_add(1);
          }
        }) {
    while (frames_.load() == 0) std::this_thread::yield();
  }
  ~FramesOnAnotherThread() {
    stop_ = true;
    thread_.join();
  }
  FramesOnAnotherThread(FramesOnAnotherThread const&) = delete;
  FramesOnAnotherThread& operator=(FramesOnAnotherThread const&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> frames_{0};
  std::thread thread_;
};

inline void applySkin(QVDrawNode& node, std::initializer_list<std::pair<char const*, char const*>> pairs) {
  CQVParameterList attributes;
  for (auto const& [name, value] : pairs) attributes.Add(name, value);
  node.refreshCoordinates(&attributes);
}

inline bool sendEvent(QVDrawNode& node, int code, float x, float y, int button = 0, int last = -1) {
  return node.executeActionInternal(code, 0, x, y, button, -1, 0, -1, -1, -1, L' ', last);
}

// Handler calls, in the order made: slot number and arguments.
struct SlotCall {
  int slot;
  std::vector<int> args;
  bool operator==(SlotCall const&) const = default;
};

class SlotRecorder {
 public:
  SlotRecorder() { calls().clear(); }
  static std::vector<SlotCall>& calls() {
    static std::vector<SlotCall> all;
    return all;
  }
  // Fills slots 1..last of the node with recorders of the action form (or the move form).
  template <int Slot>
  static void action(int value, int callbackId, int deck, QVDrawNode*) {
    calls().push_back({Slot, {value, callbackId, deck}});
  }
  template <int Slot>
  static void move(int value, int x, int y, int button, int, int, QVDrawNode*) {
    calls().push_back({Slot, {value, x, y, button}});
  }
  template <int... Slots>
  void bindActions(QVDrawNode& node) {
    (node.setHandler(Slots, &action<Slots>), ...);
  }
  template <int... Slots>
  void bindMoves(QVDrawNode& node) {
    (node.setHandler(Slots, &move<Slots>), ...);
  }
};
