// QVNodeButton: the skin's "button" element, a push or switch button drawn from sprites of
// the skin image, with an optional caption drawn into its own texture and an optional badge.
// Presses, releases, double-clicks, MIDI messages and its keyboard shortcut reach the slots
// of QVButtonSlots as (value, callbackId, deck, node): a plain button always passes 0, a
// switch button its new state.
//
// Threads: events and setters on the main thread (or in the per-frame callback); render on
// the render thread. Ownership: the node owns its caption texture and drawing (base).
#pragma once

#include <atomic>

#include "common/QVColorFloat.h"
#include "common/QVString.h"
#include "gui_nodes/QVDrawNode.h"

class QVNodeButton : public QVDrawNode {
 public:
  QVNodeButton(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId);

  void refreshCoordinates(CQVParameterList* attributes) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;
  void render(double dt) override;

  void setCaption(QVString const& text);
  // While set the button looks hovered.
  void setMouseOverBlocked(bool on) { mouseOverHeld = on; }
  void setSwitchMode(bool on);
  // Switch buttons and hidden buttons store the value (notify: both press slots get it); a
  // shown plain button stays unswitched.
  void setSwitched(bool value, bool notify);
  bool getSwitched() const;

  bool isSwitch = false;
  // Set by events, scripts and controllers while the render thread draws by them.
  std::atomic<bool> switched{false};
  std::atomic<bool> mouseOverHeld{false};
  bool mouseOverEnabled = true;
  bool showLabel = false;
  bool transparent = false;
  bool configured = false;
  QVColorFloat backColor;
  QVColorFloat fontColor;
  QVColorFloat fontColorPressed;
  QVColorFloat fontColorSwitched;
  QVString fontName = "Arial";
  float fontSize = 12;
  int fontAlign = -1;
  int fontStyle = -1;
  QVString caption;
  bool needsRedraw = false;
  int badgeIndex = -1;
  int badges = -1;
  float badgeW = 0, badgeH = 0, badgeUpX = 0, badgeUpY = 0, badgePosX = 0, badgePosY = 0;

 private:
  struct Look {
    float spriteX, spriteY;
    QVColorFloat text;
  };
  void readLabelAttributes(CQVParameterList& attributes);
  void toggle();
  void markLabel();
  void call(int slot, int value);
  bool handleMidi(int status, int data);
  Look chooseLook() const;
  void drawLabel(QVColorFloat const& colour);
  void drawBadge();
};
