// QVNodeWaveform (tag "waveform"): a whole track's overview drawn from a peak array given to
// it (not owned). Without data it draws nothing and only forwards its mouse events.
// Threads: setData and render on the render thread; events on the main thread.
#pragma once

#include "common/QVColorFloat.h"
#include "gui_nodes/QVDrawNode.h"

class QVNodeWaveform : public QVDrawNode {
 public:
  QVNodeWaveform(QVNodeManager* manager, float scale, int id, int deck, int callbackId);

  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;

  // The array stays the caller's and must live while it is shown.
  void setData(float const* values, int count);

 private:
  QVColorFloat dataColor{1, 1, 1, 1};
  bool needsRedraw = true;
  float const* data = nullptr;
  int dataCount = 0;
};
