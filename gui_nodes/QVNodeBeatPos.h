// QVNodeBeatPos: the skin's "beatpos" element, four beat lights in a row (or a column when the
// control is taller than wide) cut from the skin image; the per-frame tick lights the one of
// the current beat of the bar. updatePos runs on the render thread, events on the main thread.
#pragma once

#include "gui_nodes/QVDrawNode.h"

namespace QVBeatPosSlots {
constexpr int kLeftDown = 1;
constexpr int kLeftUp = 2;
}  // namespace QVBeatPosSlots

class QVNodeBeatPos : public QVDrawNode {
 public:
  static constexpr int kLights = 4;

  QVNodeBeatPos(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId);

  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;

  // Any index outside 0..3 (a deck without beats gives -1) lights nothing.
  void updatePos(int index) { litIndex = index; }

  int onX = 0, onY = 0;
  int elementWidth = 2;
  int firstElementOffset = 0;
  int litIndex = -1;

 private:
  int defaultElementWidth() const;
};
