// QVDeckVideo: what the video passes need of a deck's video renderer. The render thread makes
// one per deck once both decks exist, calls it on every video pass and deletes it when the
// video canvas releases its GL state; every call below is made on the render thread.
#pragma once

class QVTexture;

class QVDeckVideo {
 public:
  virtual ~QVDeckVideo() = default;
  // Uploads the deck's frame due at its play position into the frame texture; true when a new
  // picture was uploaded (the mix then has to be made again).
  virtual bool renderToTexture() = 0;
  // Width in pixels of the deck's video; 10 or less means no picture to show.
  virtual int videoWidth() = 0;
  // The deck's current picture; null before the first frame.
  virtual QVTexture* frameTexture() = 0;
  // The render target the deck's video node shows; null before the first frame.
  virtual QVTexture* effectTexture() = 0;
  virtual bool isPlaying() = 0;
};
