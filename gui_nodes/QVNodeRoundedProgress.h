// QVNodeRoundedProgress (tag "rounded_progress"): the deck's play position as a growing arc
// of the skin's sel sprite, with up to ten cue marks around the ring. The arc is a pie drawn
// into the node's own texture and used as a mask. A click reports its angle, clockwise from
// the top, in thousandths of a turn.
//
// Threads: updatePos, setCuePos and render on the render thread; events on the main thread.
#pragma once

#include <array>

#include "gui_nodes/QVDrawNode.h"

namespace QVRoundedProgressSlots {
constexpr int kDown = 1;
constexpr int kUp = 2;
}  // namespace QVRoundedProgressSlots

class QVNodeRoundedProgress : public QVDrawNode {
 public:
  static constexpr int kCueMarks = 10;

  QVNodeRoundedProgress(QVNodeManager* manager, float scale, int id, int deck, int callbackId);

  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;

  void updatePos(float fraction);
  // mark 0..9; fraction of the track, 0 for none.
  void setCuePos(int mark, float fraction);
  // The arc's end, degrees clockwise from the top, as the last drawing used it.
  float arcDegrees() const;
  int getLastClickValue() const { return lastClickValue; }

 private:
  struct Sprite {
    float x = -1, y = -1, w = -1, h = -1;
  };
  void redrawArc();
  void drawCueMarks();

  int positions = -1;
  float innerRadius = -1;
  float offsetAngle = 0;
  float progress = 0;
  bool needsRedraw = true;
  int lastClickValue = 0;
  float lastAngle = -1;
  std::array<float, kCueMarks> cuePos{};
  std::array<Sprite, kCueMarks> cueSprites{};
};
