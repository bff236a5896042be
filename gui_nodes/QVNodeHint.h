// QVNodeHint: the tooltip of the skin. The node manager sets its text and place when the
// cursor enters a node with a hint and shows it; it draws a dark box with the text, and hides
// itself 3 seconds after being shown. It is not in the skin's tree: the manager renders it
// last.
//
// Threads: setHint and show on the main thread; render on the render thread under the
// manager's lock.
#pragma once

#include "common/QVColorFloat.h"
#include "gui_nodes/QVDrawNode.h"

class QVNodeHint : public QVDrawNode {
 public:
  static constexpr double kVisibleSeconds = 3.0;

  QVNodeHint(QVNodeManager* manager, float scale);

  void setHint(QVString const& text);
  QVString const& getHint() const { return text_; }
  void setHintFontSize(float size) { hintFontSize_ = size; }
  void show(int value, bool recurse) override;
  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;

  // Counts shown time; the hint hides itself past kVisibleSeconds. Called by render.
  void advanceTime(double dt);

 private:
  void redraw();

  QVColorFloat backColor_{0, 0, 0, 0.69f};
  QVColorFloat fontColor_{1, 1, 1, 1};
  QVString fontName_ = "Arial";
  float hintFontSize_ = 10;
  int fontStyle_ = -1;
  int insetX_ = 6;
  int insetY_ = 4;
  float textHeight_ = 0;
  double visibleTime_ = -1;
  QVString text_;
  bool needsRedraw_ = false;
};
