// QVNodeBackSolid: the skin's "backsolid" element, a plain rectangle of one colour, square or
// with rounded corners, drawn on the node's own canvas once per change. It reports presses,
// releases and pointer moves, whether or not it is shown: a skin uses it as a catch-all area.
// Events on the main thread, rendering on the render thread.
#pragma once

#include "common/QVColorFloat.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVPointerEventReport.h"

namespace QVBackSolidSlots = QVPointerSlots;

class QVNodeBackSolid : public QVDrawNode {
 public:
  QVNodeBackSolid(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId);

  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;

  QVColorFloat color;
  float cornerRadius = 0.0f;

 private:
  void redraw();

  bool changed_ = false;
};
