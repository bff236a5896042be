// QVNodeBackImage: the skin's "image" element and the root of every skin. It draws a region
// of the skin image, optionally through a hit-mask region, or a track's cover picture in its
// place; its slots take presses, releases, moves and double-clicks whether it is enabled or
// not (value -1, moves with whole-pixel x and y).
//
// Threads: events and setArtworkImage / clearArtworkImage run on the main thread or in the
// per-frame callback on the render thread; render and destroyTexture on the render thread.
// The decoded cover goes to the render thread through a QVArtworkHandover, and `hasArtwork`
// is atomic, so neither side waits or shares a plain pointer.
//
// Ownership: the node owns the artwork texture (render thread) and the waiting pixels.
#pragma once

#include <atomic>
#include <memory>

#include "common/QVString.h"
#include "gui_nodes/QVArtworkHandover.h"
#include "gui_nodes/QVDrawNode.h"

class QVNodeBackImage : public QVDrawNode {
 public:
  QVNodeBackImage(QVNodeManager* manager, QVDrawNode* parent, float scale, int id, int deck, int callbackId);
  ~QVNodeBackImage() override;

  void refreshCoordinates(CQVParameterList* attributes) override;
  bool executeAction(int code, int value, float x, float y, int button, int key, int modifiers, int i1, int i2,
                     int i3, wchar_t character, int last) override;
  void render(double dt) override;
  void destroyTexture() override;

  // Reads the cover embedded in the file's tags and decodes it at artworkDecodeSize; without
  // a picture the node shows its skin region again.
  void setArtworkImage(QVString const& audioFilePath);
  // Decodes an encoded picture (PNG, JPEG, GIF) held in memory; false when it cannot.
  bool setArtworkFromEncoded(char const* data, int sizeBytes);
  // Hands already decoded pixels to the render thread.
  void setArtworkPixels(std::unique_ptr<QVArtworkPixels> pixels);
  void clearArtworkImage();

  // Decode size in pixels for a node side at a scale: at least 64 logical pixels, raised to
  // the next multiple of 4 x scale above it (a multiple itself gains a whole step).
  static int artworkDecodeSize(float side, float scale);

  bool configured = false;
  std::atomic<bool> hasArtwork{false};
  QVTexture* artworkTexture = nullptr;
  int artworkWidth = 0;
  int artworkHeight = 0;
  bool artworkHasAlpha = false;

 private:
  void uploadPendingArtwork();
  void drawArtwork();
  void drawSkinRegion();
  bool masked() const { return maskX > -1 && maskY > -1; }

  QVArtworkHandover pendingArtwork_;
};
