// QVNodeJogWheel (tag "wheel"): a platter that turns with the deck's play position and that
// the user grabs and turns to scratch or nudge; a drag reports the turn as signed audio
// frames to the move slot. It can carry the loaded track's cover picture, spinning or still,
// optionally clipped to a circle.
//
// Threads: updatePos, setArtworkImage, clearArtworkImage and render on the render thread
// (the per-frame tick); events on the main thread. The decoded picture passes from
// setArtworkImage to render through a pointer on the render thread; no lock. Decoding at
// load costs that one frame.
//
// Ownership: the node owns the artwork texture and the pixels waiting for upload.
#pragma once

#include "common/QVString.h"
#include "gui_nodes/QVDrawNode.h"

namespace QVJogWheelSlots {
constexpr int kPress = 1;
constexpr int kRelease = 2;
constexpr int kMove = 3;
}  // namespace QVJogWheelSlots

class QVNodeJogWheel : public QVDrawNode {
 public:
  static constexpr int kSampleRate = 44100;
  // The smallest side the cover picture is decoded at, in logical pixels.
  static constexpr float kMinArtworkSize = 64;

  QVNodeJogWheel(QVNodeManager* manager, float scale, int id, int deck, int callbackId);
  ~QVNodeJogWheel() override;

  void refreshCoordinates(CQVParameterList* attributes) override;
  void render(double dt) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;
  void destroyTexture() override;

  // seconds: the deck's play time; rpm 33 stands for 33 1/3.
  void updatePos(double seconds, int rpm);
  void setArtworkImage(QVString const& path);
  void clearArtworkImage();

  double getAngle() const { return angle; }
  bool isArtworkLoaded() const { return artworkLoaded; }
  // The decoded picture's size for a picture of w x h pixels at `scale`.
  static int artworkTargetSize(int pixels, float scale);

 private:
  double mouseAngle(float x, float y) const;
  void freeArtworkPixels();
  void uploadArtwork();
  void drawArtwork(float rotation);
  void drawClippedArtwork(float rotation);

  double angle = 0;
  double grabAngle = 0;
  int rpm = 33;
  int positions = -1;
  float transparentWheelX = 0, transparentWheelY = 0;
  bool redrawClip = false;
  bool showArtwork = false;
  bool spinArtwork = false;
  bool clipArtwork = false;
  bool artworkLoaded = false;
  float clipArtworkSize = 1;
  QVTexture* artworkTexture = nullptr;
  unsigned char* artworkPixels = nullptr;
  int artworkWidth = 0, artworkHeight = 0;
  bool artworkHasAlpha = false;
  float defaultImageX = -1, defaultImageY = -1;
  QVString artworkPath;
};
