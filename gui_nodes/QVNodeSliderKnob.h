// QVNodeSliderKnob: the skin's "slider" element, an integer value between a minimum and a
// maximum set by dragging a thumb along a track, or by turning a rotary knob ("isknob").
// Faders, equaliser and effect knobs, the crossfader and the track position slider (with its
// waveform overview and cue and loop markers) are all this class.
//
// Values the application sees are external: the internal value mirrored (min + max - value)
// when the skin says "reversed". Slots (QVSliderSlots) get external values, except that a
// knob's change slot and a knob drag report the internal one: bound actions rely on that.
//
// Threads: mouse, MIDI and shortcut events arrive on the main thread; SetPos, updateData and
// updateMarkersDisplayData come from the per-frame tick on the render thread, which also
// draws. No lock: while a mouse button holds a slider, SetPos leaves it alone so the engine's
// per-frame updates do not fight the user's drag. The overview peaks and the markers are
// copied when handed over, so nothing here reads the deck's memory later.
//
// Ownership: the node owns its peak and marker copies, its canvases and textures; textures
// are freed on the render thread by destroyTexture.
#pragma once

#include <array>
#include <atomic>
#include <vector>

#include "common/QVColorFloat.h"
#include "dsp/deck/TTrackMarker.h"
#include "gui_nodes/QVDrawNode.h"

class QVNodeSliderKnob : public QVDrawNode {
 public:
  QVNodeSliderKnob(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId);
  ~QVNodeSliderKnob() override;

  void refreshCoordinates(CQVParameterList* attributes) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;
  void render(double dt) override;
  void destroyTexture() override;

  // Value, from an external value; a slider ignores it while a mouse button holds it.
  void SetPos(int v, bool notify);
  int GetPos() const;
  // Slider: sets the internal value and moves the thumb.
  void FSetPosition(int internal, bool notify);
  void SetMin(int newMin);
  void SetMax(int newMax);
  void setMinMaxPos(int newMin, int newMax, int v, bool notify);
  void setResetOnDoubleClick(bool on, int value);
  void setEmulateButton(bool on) { emulateButton = on; }
  // Copies `count` peaks (one per 100 frames of the track); null or count <= 0 clears them.
  void updateData(float const* peaks, int count);
  // Copies the markers; null or count <= 0 removes them.
  void updateMarkersDisplayData(TTrackMarker const* markers, int count);

  // The needle angle on screen, in degrees clockwise from the right (135 to 405 for 270).
  double needleAngle() const;
  // Symmetric drawing: a range centred on 0 or forced by the skin, unless forced off.
  bool drawsSymmetric() const;

  int shortcutSteps = 20;
  bool emulateButton = false;
  int cursorSize = -1;
  int grabX = 0, grabY = 0;
  float radius = -1;
  bool useLine = false;
  float lineWidth = 1;
  bool reversed = false;
  double angle = 0;
  double angleAtGrab = 0;
  QVColorFloat cursorColor;
  QVColorFloat focusedCursorColor;
  bool isKnob = false;
  bool horizontal = true;
  bool symmetric = false;
  bool forceSymmetric = false;
  bool forceNotSymmetric = false;
  int min = 0, max = 100;
  // Set by the tick on the render thread and by events on the main thread (automatic mixing
  // moves the crossfader while the user may take hold of it).
  std::atomic<int> value{0};
  int savedValue = 0;
  std::atomic<int> thumbOffset{0};
  int grabOffset = 0;
  int cursorWidth = -1, cursorHeight = -1;
  int cursorUpX = -1, cursorUpY = -1, cursorOverX = -1, cursorOverY = -1;
  float progressMaskX = -1, progressMaskY = -1;
  float innerRadius = -1;
  double lastDrawnAngle = -1;
  float rotation = 270;
  bool forcingReset = false;
  bool resetOnDoubleClick = true;
  int resetValue = 0;
  QVColorFloat dataColor;
  std::vector<float> overview;
  bool overviewChanged = false;
  bool ringChanged = false;
  bool hasMarkers = false;
  std::vector<TTrackMarker> markers;
  bool markersChanged = false;

 private:
  void readKnobAttributes(CQVParameterList& attributes);
  void recomputeSymmetric();
  int external(int internal) const { return reversed ? min + max - internal : internal; }
  int clampToRange(int v) const;
  // Track length along the slider in logical pixels: the size minus the thumb.
  int trackLength() const;
  bool leftHeld() const { return pressed[0] != 0; }
  bool rightHeld() const { return pressed[1] != 0; }
  void callSlot(int slot, int v, int deckArgument = -2);
  void DoLeftClick(int x, int y);
  void DoRightClick(int x, int y);
  void DoMove(int x, int y);
  void placeThumbAtPress(int along);
  bool handleEmulatedButton(int code, int button);
  void handleMidi(int status, int data, int last);
  void handleShortcut(int slot, int last);
  int noteOnTarget(int e) const;
  void renderKnob(double dt);
  void renderKnobRing();
  void renderKnobIndicator(bool active, double theta);
  void renderSlider(double dt);
  void renderSliderLitPart();
  void renderMarkers();

  QVTexture* knobMaskTexture_ = nullptr;
  QVDrawContext* knobMaskCanvas_ = nullptr;
  QVTexture* markerTexture_ = nullptr;
  QVDrawContext* markerCanvas_ = nullptr;
};
