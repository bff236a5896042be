// QVNodePlayLive (tag "playlive"): a ring of 64 ticks that turns half a turn a second while
// the deck plays, the first half of the ticks in a trail gradient, with a half-second flash
// of the down sprite after a press. It acts as a button without toggling and is learnable
// (one keyboard and one MIDI shortcut).
//
// Threads: updateState and render on the render thread; events on the main thread.
#pragma once

#include <array>

#include "common/QVColorFloat.h"
#include "gui_nodes/QVDrawNode.h"

class QVNodePlayLive : public QVDrawNode {
 public:
  static constexpr int kTicks = 64;
  static constexpr int kTrailTicks = 32;
  static constexpr double kStepDegrees = 360.0 / kTicks;
  static constexpr double kDegreesPerSecond = 180;
  static constexpr double kFlashSeconds = 0.5;

  QVNodePlayLive(QVNodeManager* manager, float scale, int id, int deck, int callbackId);

  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;

  void updateState(bool isPlaying);
  // The rotation the ring is drawn at: whole tick steps.
  double drawnRotation() const;
  double getPressFlash() const { return pressFlash; }

 private:
  void redrawRing();
  void call(int slot);

  double pressFlash = -1;
  double ringRotation = 0;
  bool needsRedraw = true;
  bool playing = false;
  float radius = 0;
  float cursorSize = 0;
  QVColorFloat cursorColor{1, 1, 1, 1};
  QVColorFloat trailCursorColor{1, 1, 1, 1};
  std::array<QVColorFloat, kTrailTicks> trailColors{};
};
