// QVNodeSoundDisplay (tag "sounddisplay"): a deck's scrolling waveform. Each frame it reads
// the attached deck's peak arrays and positions under the deck's display lock (taken once a
// frame, never without a deck), draws the envelope layer, the onset overlay and the marks
// into its own drawing when something changed (and at least every fourth frame), and
// flashes the waveform during the last 30 seconds of the track. Mouse events go to the
// application's handlers (scratching, zoom buttons); it accepts every drop.
//
// A horizontal display whose picture only moved keeps it in its texture as a ring: the
// texture's column (c + ringOffset) holds the picture's column c, and a frame draws only the
// columns newly scrolled in, those under the marks where they were and where they are, and a
// band of the rest that sweeps across the picture so that arrays filling in while the deck
// plays still show. Zoom, another track, a colour change, a new size or a jump of a whole
// picture draw it whole.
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
  // The texture column that holds the picture's first column: 0 after a whole drawing.
  int ringOffset() const { return ringOffset_; }
  // The skin's marker colours, which the track slider's markers take over.
  QVColorFloat getLoopColor() const { return loopColor; }
  QVColorFloat getCueColor() const { return cueColor; }
  QVColorFloat getCursorColor() const { return cursorColor; }

 private:
  bool readDeck(QVDeckDisplaySource& source);
  void updateFlash(float dt, int positionPeaks, int lengthPeaks);
  void setLayerColor(QVColorFloat const& color);
  void redraw();
  // Moves the ring by the columns the picture scrolled and draws what changed; false when
  // the picture must be drawn whole instead.
  bool scroll();
  bool ringUsable() const;
  void drawBand(int fromColumn, int toColumn, int textureColumn);
  void drawTexture();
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
  // The ring: picture column c is texture column (c + ringOffset_) % columns.
  int ringOffset_ = 0;
  bool ringValid_ = false;
  double ringFirstUnit_ = 0;
  int ringMarks_[4] = {};
  int ringMarkCount_ = 0;
  int sweepColumn_ = 0;
  float const* drawnEnvelope_ = nullptr;
  float const* drawnOnset_ = nullptr;
  int drawnPeakCount_ = -1;
  int drawnLength_ = -1;
};
