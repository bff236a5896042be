// QVNodeText: the skin's "textarea" element, a label showing a caption set by the application
// in the skin's font, colour and alignment. A single line wider than the control is clipped
// and, when allowed, scrolls back and forth for two passes; a click after that runs one more.
// A multi-line label wraps the caption inside the control instead.
//
// The caption is drawn on the node's canvas only when it changed; each frame then shows the
// visible part of that canvas. Threads: setCaption from the main thread (actions) and the
// render thread (per-frame tick), rendering on the render thread, no lock: a caption replaced
// during a frame shows on the next one. Events on the main thread.
#pragma once

#include <atomic>

#include "common/QVString.h"
#include "gui_nodes/QVDrawNode.h"
#include "gui_nodes/QVSharedCaption.h"
#include "gui_nodes/QVTextScroll.h"
#include "gui_nodes/QVTextStyle.h"

namespace QVTextSlots {
constexpr int kLeftDown = 1;
constexpr int kLeftUp = 2;
constexpr int kRightDown = 3;
constexpr int kRightUp = 4;
}  // namespace QVTextSlots

class QVNodeText : public QVDrawNode {
 public:
  QVNodeText(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId);

  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;

  // An equal text (case-sensitive) changes nothing, so a caption set every frame is drawn once.
  void setCaption(QVString const& text);
  QVString getCaption() const { return caption_.get(); }
  // Takes effect at the next redraw.
  void setAllowScrolling(int allow) { allowScrolling_.store(allow); }
  int getAllowScrolling() const { return allowScrolling_.load(); }
  QVTextScroll const& scroll() const { return scroll_; }

  QVTextStyle text;
  bool multiline = false;
  bool testAlignment = false;

 private:
  void redraw();
  void redrawSingleLine();
  void redrawMultiline();
  void redrawAlignmentTest();
  void drawVisiblePart();

  QVSharedCaption caption_;
  QVString drawnCaption_;  // render thread's copy
  float textWidth_ = 0, textHeight_ = 0;
  float drawX_ = 0, drawY_ = 0;
  std::atomic<int> allowScrolling_{1};
  // A click reaches the scroll, which the render thread owns, at the next frame.
  std::atomic<bool> replayRequested_{false};
  QVTextScroll scroll_;
};
