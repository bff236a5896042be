/*
 * Turns mouse, MIDI and shortcut events into calls on the button's handler slots, and keeps the
 * switched state and label settings used for drawing. Attributes arrive through
 * refreshCoordinates, which marks the button configured; before that, state changes request no
 * redraw. Events enter at executeAction, where a press first passes through toggle and then
 * reports the resulting state through call. Setters change the same switched flag from outside,
 * without going through toggle.
 */
#include "gui_nodes/QVNodeButton.h"

#include "common/QVParameterList.h"

namespace {
// MIDI status bytes with the channel bits cleared.
constexpr int kStatusNoteOff = 0x80;
constexpr int kStatusNoteOn = 0x90;
constexpr int kStatusController = 0xB0;
}  // namespace

QVNodeButton::QVNodeButton(QVNodeManager* nodeManager, QVDrawNode* parentNode, float nodeScale, int nodeId,
                           int nodeDeck, int nodeCallbackId)
    : QVDrawNode(nodeManager, parentNode, nodeScale, nodeId, nodeDeck, nodeCallbackId) {
  canUseLearn = true;
  totalShortcutsKB = 1;
  totalShortcutsMIDI = 1;
  fontColorPressed = fontColor;
  fontColorSwitched = fontColorPressed;
}

void QVNodeButton::refreshCoordinates(CQVParameterList* attributes) {
  QVDrawNode::refreshCoordinates(attributes);
  // Without attributes the defaults stay and the button remains unconfigured.
  if (attributes == nullptr) return;
  configured = true;
  isSwitch = attributes->GetBool("isswitch", false);
  mouseOverEnabled = !attributes->GetBool("mouseoverdisabled", false);
  showLabel = attributes->GetBool("showlabel", false);
  transparent = attributes->GetBool("transparent", false);
  // Must follow the reading of "showlabel": a caption in the attributes turns the label on through
  // setCaption.
  readLabelAttributes(*attributes);
  badges = attributes->GetInt("badges", -1);
  badgeW = attributes->GetFloat("badgew", 0);
  badgeH = attributes->GetFloat("badgeh", 0);
  badgeUpX = attributes->GetFloat("badgeupx", 0);
  badgeUpY = attributes->GetFloat("badgeupy", 0);
  badgePosX = attributes->GetFloat("badgeposx", 0);
  badgePosY = attributes->GetFloat("badgeposy", 0);
  needsRedraw = true;
}

void QVNodeButton::readLabelAttributes(CQVParameterList& attributes) {
  backColor = attributes.GetColorFloat("backcolor", nullptr);
  fontColor = attributes.GetColorFloat("fontcolor", nullptr);
  // Missing colours fall back in a chain, switched to pressed to normal, so the order of these
  // reads matters.
  fontColorPressed = attributes.GetColorFloat("fontcolorpressed", &fontColor);
  fontColorSwitched = attributes.GetColorFloat("fontcolorswitched", &fontColorPressed);
  fontName = attributes.GetStr("fontname", QVString("Arial"));
  fontSize = attributes.GetFloat("fontsize", 12);
  fontAlign = attributes.GetTextAlign("fontalign", 0);
  fontStyle = attributes.GetTextStyle("fontstyle", -1);
  QVString const text = attributes.GetStr("caption", QVString());
  // An empty attribute leaves a caption set earlier in place.
  if (!text.isEmpty()) setCaption(text);
}

// --- State ---

void QVNodeButton::setCaption(QVString const& text) {
  // Set before the comparison, so that repeating the same text still shows a hidden label.
  showLabel = true;
  if (text == caption) return;
  caption = text;
  needsRedraw = true;
}

void QVNodeButton::markLabel() {
  if (configured) needsRedraw = true;
}

void QVNodeButton::setSwitchMode(bool on) {
  isSwitch = on;
  switched = false;
  markLabel();
}

void QVNodeButton::setSwitched(bool value, bool notify) {
  if (isSwitch || shown == 0) {
    switched = value;
    if (notify) {
      // Both slots are called, as for a full press and release.
      call(QVButtonSlots::kLeftDown, switched ? 1 : 0);
      call(QVButtonSlots::kLeftUp, switched ? 1 : 0);
    }
  } else {
    switched = false;
  }
  markLabel();
}

bool QVNodeButton::getSwitched() const {
  // A hidden button reports its stored value even when it isn't a switch.
  if (shown == 0) return switched;
  return isSwitch && switched;
}

// --- Events ---

void QVNodeButton::toggle() {
  if (isSwitch) switched = !switched;
}

void QVNodeButton::call(int slot, int value) { handler(slot).callAction(value, callbackId, deck, this); }

bool QVNodeButton::executeAction(int code, int value, float, float, int button, int, int, int, int, int i3, wchar_t,
                                 int) {
  if (enabled == 0) return false;
  // Taken before any toggle; only releases and double-clicks use it, as they don't change the
  // state. Presses read switched again after toggling.
  int const state = switched ? 1 : 0;
  switch (code) {
    case kNodeButtonDown:
      if (button == 0 || button == 1) {
        toggle();
        call(button == 0 ? QVButtonSlots::kLeftDown : QVButtonSlots::kRightDown, switched ? 1 : 0);
      }
      markLabel();
      return true;
    case kNodeButtonUp:
      if (button == 0) call(QVButtonSlots::kLeftUp, state);
      if (button == 1) call(QVButtonSlots::kRightUp, state);
      markLabel();
      return true;
    case kNodeDoubleClick:
      call(QVButtonSlots::kDoubleClick, state);
      markLabel();
      return true;
    case kNodeCursorEnters:
    case kNodeCursorLeaves:
    case kNodeCursorMoves:
      return true;
    case kNodeMidi:
      return handleMidi(value, i3);
    case kNodeShortcut:
      // A shortcut arrives as a single event, so press and release are both sent here.
      toggle();
      call(QVButtonSlots::kLeftDown, switched ? 1 : 0);
      call(QVButtonSlots::kLeftUp, switched ? 1 : 0);
      return true;
    default:
      return false;
  }
}

bool QVNodeButton::handleMidi(int status, int data) {
  // Drops the channel: 0x93, a note-on on the fourth channel, becomes 0x90.
  int const kind = status & 0xF0;
  // A note-on with velocity 0 counts as a release by MIDI convention, so it falls through to the
  // next branch.
  if (kind == kStatusNoteOn && data > 0) {
    toggle();
    call(QVButtonSlots::kLeftDown, switched ? 1 : 0);
  } else if (kind == kStatusNoteOff || kind == kStatusNoteOn) {
    call(QVButtonSlots::kLeftUp, switched ? 1 : 0);
  } else if (kind == kStatusController) {
    // Controller messages don't toggle; both slots get the current state.
    call(QVButtonSlots::kLeftDown, switched ? 1 : 0);
    call(QVButtonSlots::kLeftUp, switched ? 1 : 0);
  }
  return true;
}
