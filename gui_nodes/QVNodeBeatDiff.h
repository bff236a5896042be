// QVNodeBeatDiff (tag "beatdiff"): how far two decks' beats are apart, as a bar lit from the
// centre to the left (behind) or right (ahead), half the width at a full beat.
// Threads: updatePos and render on the render thread; events on the main thread.
#pragma once

#include "gui_nodes/QVDrawNode.h"

namespace QVBeatDiffSlots {
constexpr int kDown = 1;
constexpr int kUp = 2;
}  // namespace QVBeatDiffSlots

class QVNodeBeatDiff : public QVDrawNode {
 public:
  QVNodeBeatDiff(QVNodeManager* manager, float scale, int id, int deck, int callbackId);

  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;

  // -1..1: a beat behind to a beat ahead.
  void updatePos(float value) { diff = value; }
  float shownDiff() const { return diff; }

 private:
  float onX = 0, onY = 0;
  float diff = 0;
};
