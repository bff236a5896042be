// QVNodeEditText: the skin's "editarea" element, a single-line text entry (the library
// search field and other typed values). It takes the keyboard focus when clicked, shows a
// blinking caret, edits its text key by key, tells the application of every change and focus
// change through its text-event slot (1 edited by a key, 2 changed, 16 focus gained, 32 focus
// lost) and hands Enter, Esc, Tab, Up and Down to its key slot. With auto-Enter allowed it
// sends Enter by itself one second after the last edit (search as you type).
//
// Only printable characters go into the text: control characters, our special key codes
// (Insert, the function keys...) and keys with Ctrl or Cmd held are taken and dropped, so
// they never reach the default key handler either. Typing stops at kMaxTypedChars.
//
// Threads: events and setCaption on the main thread; render on the render thread, which
// also counts the blink and the auto-Enter: the automatic Enter reaches the key slot on the
// render thread, and the application's handler must allow for that.
#pragma once

#include <vector>

#include "common/QVColorFloat.h"
#include "common/QVString.h"
#include "common/TextAttributes.h"
#include "gui/QVToolkitServices.h"
#include "gui_nodes/QVDrawNode.h"

namespace QVEditTextSlots {
constexpr int kTextEvent = 1;
constexpr int kKey = 2;
}  // namespace QVEditTextSlots

class QVNodeEditText : public QVDrawNode {
 public:
  static constexpr int kMaxTypedChars = 256;
  static constexpr double kAutoEnterSeconds = 1.0;
  enum TextEvent { kEdited = 1, kChanged = 2, kFocusGained = 16, kFocusLost = 32 };

  // Width and height of a text in logical pixels; the canvas's measuring unless replaced.
  using TextMeasurer = void (*)(QVString const& text, QVString const& font, float size, textStyle style, float& w,
                                float& h, float scale);

  QVNodeEditText(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId);

  void refreshCoordinates(CQVParameterList* attributes) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;
  void render(double dt) override;
  bool canHaveKBFocus() override { return true; }
  bool canPassUntreatedKBEvents() override { return false; }

  void setCaption(QVString const& newText);
  void setAllowAutoEnter(bool allowed);
  void setTextMeasurer(TextMeasurer measurer);

  void computeStringSizeAfterChar();
  void addChar(int code, int at);
  void removeChar(bool moveCaretLeft, int at);

  bool transparent = false;
  QVColorFloat backColor;
  QVColorFloat fontColor;
  QVString fontName = "Arial";
  float fontSize = 12;
  int fontAlign = -1;
  int fontStyle = -1;
  QVString text;
  bool textChanged = false;
  float textWidth = 0, textHeight = 0;
  float drawX = 0, drawY = 0;
  double autoEnterTime = -1;
  bool autoEnterAllowed = false;
  float blinkPeriod = 0.5f;
  float blinkTime = -1;
  bool needsRedraw = false;
  bool caretVisible = false;
  int caret = 0;
  // x after the first k characters, k = 0..length; [0] is 0.
  std::vector<float> charPositions{0.0f};

 private:
  static bool isTypable(int code, int modifiers);
  bool handleKey(int key, int modifiers);
  void placeCaretAt(float x);
  void caretMoved();
  void setPointer(QVCursorType type);
  void edited();
  void clampCaret();
  void callTextEvent(int value);
  void advanceTimers(double dt, bool& rebuild);
  void rebuildDrawing();
  float measureWidth(QVString const& part) const;

  TextMeasurer measure_;
};
