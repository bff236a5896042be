// QVNodeSoundDisplay (tag "sounddisplay"): a deck's scrolling waveform. Each frame it reads
// the attached deck's peak arrays and positions under the deck's display lock (taken once a
// frame, never without a deck), draws the envelope layer, the onset overlay and the marks
// into its own drawing when something changed (and at least every fourth frame), and
// flashes the waveform during the last 30 seconds of the track. Mouse events go to the
// application's handlers (scratching, zoom buttons); it accepts every drop.
//
// Threads: render thread for render and the deck reads; main thread for events, zoom and
// attaching a deck. The deck outlives the display's use of it.
#pragma once

#include <vector>

#include "common/QVColorFloat.h"
#include "gui/QVWaveformDrawing.h"
#include "gui_nodes/QVDeckDisplaySource.h"
#include "gui_nodes/QVDrawNode.h"

namespace QVSoundDisplaySlots {
constexpr int kLeftDown = 1;
constexpr int kLeftUp = 2;
constexpr int kRightDown = 3;
constexpr int kRightUp = 4;
constexpr int kMove = 5;
constexpr int kLeftDownMove = 6;
}  // namespace QVSoundDisplaySlots

class QVNodeSoundDisplay : public QVDrawNode {
 public:
  // Peak entries are one per 100 frames; positions are compared in those units.
  static constexpr int kFramesPerPeak = 100;
  // Just under 30 seconds at 44100 Hz, in peak entries.
  static constexpr int kFlashRemainingPeaks = 13229;
  static constexpr float kFlashPeriodSeconds = 0.33f;
  // Overlay colour: the data colour darkened by this factor.
  static constexpr float kOverlayDarkening = 1.35f;

  QVNodeSoundDisplay(QVNodeManager* manager, float scale, int id, int deck, int callbackId);

  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;
  bool dropCallback(TQVDragDropData* data, float x, float y, bool queryOnly) override;

  void setCSoundSource(QVDeckDisplaySource* source) { soundSource = source; }
  QVDeckDisplaySource* getCSoundSource() const { return soundSource; }
  double getZoom() const { return zoomData.zoom; }
  void setZoom(double zoom);

  QVWaveformPrivateData const& mainLayer() const { return zoomData; }
  QVWaveformPrivateData const& overlayLayer() const { return overlayData; }
  bool isFlashing() const { return flashTime >= 0; }
  QVColorFloat currentDataColor() const;
  double currentSpeed() const { return speed; }
  // The skin's marker colours, which the track slider's markers take over.
  QVColorFloat getLoopColor() const { return loopColor; }
  QVColorFloat getCueColor() const { return cueColor; }
  QVColorFloat getCursorColor() const { return cursorColor; }

 private:
  bool readDeck(QVDeckDisplaySource& source);
  void updateFlash(float dt, int positionPeaks, int lengthPeaks);
  void setLayerColor(QVColorFloat const& color);
  void redraw();
  bool isVertical() const { return width < height; }

  QVColorFloat dataColor, loopColor, cueColor, cursorColor, dataFlashColor;
  QVDeckDisplaySource* soundSource = nullptr;
  QVWaveformPrivateData zoomData;
  QVWaveformPrivateData overlayData;
  int drawMode = -1;
  bool needsRedraw = true;
  int unchangedFrames = 0;
  int lastPos = -1, lastLength = -1, lastCue = -1;
  float flashTime = -1;
  bool flashOn = false;
  double speed = 1;
  // The pixels last handed to the texture: a rebuild that comes out the same (a paused deck's
  // periodic rebuild) uploads nothing, so the frame around it need not be redrawn.
  std::vector<unsigned char> uploaded_;
};
