// QVNodeXYPad: the skin's "xypad" element, a pad over which the user drags a cursor sprite;
// the cursor's place is reported as x and y from 0 to 1000 (left to right, top to bottom).
// Events on the main thread, rendering on the render thread; the cursor's place is handed to
// the render thread as one atomic pair, so a frame never draws x from one move and y from another.
#pragma once

#include <atomic>

#include "gui_nodes/QVDrawNode.h"

// Each slot is called in the move form (value, x, y, button, ...) with x and y 0..1000.
namespace QVXYPadSlots {
constexpr int kPress = 1;    // value 1
constexpr int kRelease = 2;  // value 0
constexpr int kMove = 3;     // value -1
}  // namespace QVXYPadSlots

class QVNodeXYPad : public QVDrawNode {
 public:
  QVNodeXYPad(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId);

  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;

  // Centres the cursor on the pointer as far as the pad allows.
  void calculateNewXY(float x, float y);

  float cursorWidth = 16, cursorHeight = 16;
  float cursorUpX = 0, cursorUpY = 0;
  float cursorOverX = 0, cursorOverY = 0;
  float fractionX = 0, fractionY = 0;  // 0..1; main thread only
  // The cursor's top-left inside the pad; `cursor()` gives both from one move.
  struct CursorPlace {
    float x = 0, y = 0;
  };
  CursorPlace cursor() const { return cursor_.load(std::memory_order_relaxed); }
  float cursorX() const { return cursor().x; }
  float cursorY() const { return cursor().y; }

 private:
  void report(int slot, int value, int button);

  std::atomic<CursorPlace> cursor_{CursorPlace{}};
};
