/*
 * Edits a single line of text by keys and mouse and keeps the x position after each character for
 * the caret. Typing and deleting change text and caret and then go through edited, which measures
 * again, shows the caret, restarts the auto-Enter countdown and sends the events. setCaption only
 * marks the text as changed; the next click or redraw measures it and brings the caret back into
 * range. The event side sets blinkTime, autoEnterTime and needsRedraw, and the render side
 * advances or clears them.
 */
#include "gui_nodes/QVNodeEditText.h"

#include <algorithm>
#include <cmath>

#include "common/QVParameterList.h"
#include "gui/QVDrawContext.h"
#include "gui_nodes/QVKeyCodes.h"
#include "gui_nodes/QVNodeManager.h"

namespace {

QVString characterText(int code) { return QVString::fromUtf16(std::u16string(1, static_cast<char16_t>(code))); }

}  // namespace

QVNodeEditText::QVNodeEditText(QVNodeManager* nodeManager, QVDrawNode* parentNode, float nodeScale, int nodeId,
                               int nodeDeck, int nodeCallbackId)
    : QVDrawNode(nodeManager, parentNode, nodeScale, nodeId, nodeDeck, nodeCallbackId),
      measure_(&QVDrawContext::measureTextStatic) {
  setCaption("text");
}

void QVNodeEditText::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  if (attributes != nullptr) {
    transparent = attributes->GetBool("transparent", false);
    backColor = attributes->GetColorFloat("backcolor", nullptr);
    fontColor = attributes->GetColorFloat("fontcolor", nullptr);
    fontName = attributes->GetStr("fontname", QVString("Arial"));
    fontSize = attributes->GetFloat("fontsize", 12);
    fontAlign = attributes->GetTextAlign("fontalign", -1);
    fontStyle = attributes->GetTextStyle("fontstyle", -1);
  }
  caretVisible = false;
  // The font may have changed, which makes the old character positions wrong even for the same
  // text.
  computeStringSizeAfterChar();
  // Placed again (another skin may put it elsewhere): the next frame draws it at its new place.
  needsRedraw = true;
}

void QVNodeEditText::setTextMeasurer(TextMeasurer measurer) {
  measure_ = measurer;
  textChanged = true;
  computeStringSizeAfterChar();
}

void QVNodeEditText::setCaption(QVString const& newText) {
  // An equal text sends no event, so a handler that sets the same caption again from the change
  // event doesn't start a loop.
  if (newText == text) return;
  text = newText;
  textChanged = true;
  callTextEvent(kChanged);
}

void QVNodeEditText::setAllowAutoEnter(bool allowed) {
  autoEnterAllowed = allowed;
  // Also cancels a countdown that is already running, so no Enter follows.
  if (!allowed) autoEnterTime = -1;
}

void QVNodeEditText::callTextEvent(int value) {
  handler(QVEditTextSlots::kTextEvent).callAction(value, callbackId, deck, this);
}

// --- Measuring ---

float QVNodeEditText::measureWidth(QVString const& part) const {
  float w = 0;
  float h = 0;
  measure_(part, fontName, fontSize, static_cast<textStyle>(fontStyle), w, h, scale);
  return w;
}

void QVNodeEditText::computeStringSizeAfterChar() {
  int const length = text.len();
  // Positions for every character of a longer text the application set: the array grows.
  charPositions.assign(static_cast<size_t>(length) + 1, 0.0f);
  float blankWidth = -1;
  for (int k = 1; k <= length; ++k) {
    // The whole beginning of the text is measured each time instead of adding up single widths, so
    // the spacing between characters counts too.
    float position = measureWidth(text.left(k));
    // Text measuring ignores trailing blanks; the caret should still move past them, and
    // past a run of them too (the run measures less than the blanks already counted).
    if (position <= charPositions[k - 1] && text.substr(k - 1, 1) == QVString(" ")) {
      // The width of an i stands in for a blank and is measured once at most. If a is 7 wide and i
      // is 3, an a followed by two blanks gives positions 0, 7, 10 and 13.
      if (blankWidth < 0) blankWidth = measureWidth("i");
      position = charPositions[k - 1] + blankWidth;
    }
    charPositions[k] = position;
  }
  textChanged = false;
  // The text may have become shorter than the caret's place, and the caret is used as an index
  // into charPositions.
  clampCaret();
}

void QVNodeEditText::clampCaret() { caret = std::clamp(caret, 0, text.len()); }

// --- Editing ---

bool QVNodeEditText::isTypable(int code, int modifiers) {
  if ((modifiers & (kModCtrl | kModCmd)) != 0) return false;
  if (code < 0x20 || code == 0x7F) return false;
  // The special keys have codes of their own that would pass the test below as characters.
  if (code >= kKeyLeft && code <= kKeyF19) return false;
  // One UTF-16 unit a character keeps the caret and the positions in step.
  return code <= 0xFFFF && (code < 0xD800 || code > 0xDFFF);
}

// Restarts the blink with the caret on, so it stays visible while the user keeps typing or moving.
void QVNodeEditText::caretMoved() {
  caretVisible = true;
  blinkTime = 0;
  needsRedraw = true;
}

void QVNodeEditText::edited() {
  // Measured before the events go out, so handlers find positions and caret that match the new
  // text.
  computeStringSizeAfterChar();
  caretMoved();
  // Each edit starts the countdown again, so Enter comes only after a pause in typing.
  if (autoEnterAllowed) autoEnterTime = 0;
  callTextEvent(kEdited);
  callTextEvent(kChanged);
}

void QVNodeEditText::addChar(int code, int at) {
  // The limit holds for typing only: setCaption may set a longer text, which can then be shortened
  // by keys but not extended.
  if (text.len() >= kMaxTypedChars) return;
  at = std::clamp(at, 0, text.len());
  text = text.left(at) + characterText(code) + text.substr(at, text.len() - at);
  // The caret moves on by one wherever the character went in, which fits handleKey, as it inserts
  // at the caret. Typing X at 1 in ab gives aXb with the caret at 2.
  ++caret;
  edited();
}

void QVNodeEditText::removeChar(bool moveCaretLeft, int at) {
  int const oldLength = text.len();
  if (at < 0 || at >= oldLength) return;
  text = text.left(at) + text.substr(at + 1, oldLength - at - 1);
  if (moveCaretLeft) --caret;
  // For a removal that leaves the caret alone while it stood at the old end, which no longer
  // exists. Backspace at the end of abc has already gone from 3 to 2 and is not touched here.
  if (caret >= oldLength) caret = text.len();
  edited();
}

// --- Events ---

// The I-beam over the field, the window's own pointer elsewhere.
void QVNodeEditText::setPointer(QVCursorType type) {
  if (manager != nullptr) manager->changeCursor(type);
}

bool QVNodeEditText::executeAction(int code, int, float x, float, int button, int key, int modifiers, int, int, int,
                                   wchar_t, int) {
  switch (code) {
    case kNodeButtonDown:
      if (button == 0) placeCaretAt(x);
      return true;
    case kNodeButtonUp:
    case kNodeDoubleClick:
    case kNodeCursorMoves:
      return true;
    case kNodeCursorEnters:
      setPointer(kCursorText);
      return true;
    case kNodeCursorLeaves:
      setPointer(kCursorDefault);
      return true;
    case kNodeKey:
      return handleKey(key, modifiers);
    case kNodeFocusGained:
      caret = text.len();
      caretMoved();
      callTextEvent(kFocusGained);
      return true;
    case kNodeFocusLost:
      caretVisible = false;
      // A negative time stops the blink clock, so the caret stays hidden until caretMoved starts
      // it again.
      blinkTime = -1;
      needsRedraw = true;
      callTextEvent(kFocusLost);
      return true;
    default:
      return false;
  }
}

void QVNodeEditText::placeCaretAt(float x) {
  if (textChanged) computeStringSizeAfterChar();
  int const length = text.len();
  int k = length;
  for (int i = 0; i <= length; ++i) {
    if (charPositions[i] > x) {
      k = i;
      break;
    }
  }
  // k is the first position right of x, or the end; the left neighbour wins only if it is strictly
  // nearer. With positions 0, 8, 16 and x = 10, k is 2, and as 2 < 6 it becomes 1. At x = 12 the
  // distances are equal and it stays 2.
  if (k > 0 && x - charPositions[k - 1] < charPositions[k] - x) --k;
  caret = std::clamp(k, 0, length);
  caretMoved();
}

bool QVNodeEditText::handleKey(int key, int modifiers) {
  switch (key) {
    case kKeyLeft:
    case kKeyRight:
      caret = std::clamp(caret + (key == kKeyLeft ? -1 : 1), 0, text.len());
      caretMoved();
      return true;
    case kKeyHome:
    case kKeyPageUp:
      caret = 0;
      caretMoved();
      return true;
    case kKeyEnd:
    case kKeyPageDown:
      caret = text.len();
      caretMoved();
      return true;
    case kKeyBackspace:
      if (caret > 0) removeChar(true, caret - 1);
      return true;
    case kKeyDelete:
      if (caret < text.len()) removeChar(false, caret);
      return true;
    case kKeyUp:
    case kKeyDown:
    case kKeyEnter:
    case kKeyEsc:
    case kKeyTab:
      handler(QVEditTextSlots::kKey).callKey(key, modifiers, this);
      return true;
    default:
      if (isTypable(key, modifiers)) addChar(key, caret);
      // Keys that can't be typed are reported as taken as well, which keeps them from going
      // further.
      return true;
  }
}
