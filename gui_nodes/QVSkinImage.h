// QVSkinImage: the decoded picture of the current skin (one or more frames) and the textures
// made from it. A load decodes the whole file first and replaces the frames only when that
// worked, so a failed load leaves the running skin's picture as it was. The textures follow
// on the render thread: the first pass after a load deletes the old ones and uploads the new
// frames.
//
// Threads: load on whichever thread loads a skin, prepareTextures and releaseTextures on the
// render thread; the node manager's lock keeps them apart. The textures are owned here; the
// shared QVDrawNode::mainTexture only borrows frame 0 and is cleared when it goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QVTexture;

class QVSkinImage {
 public:
  // An animation with more frames than this keeps the first ones (logged).
  static constexpr int kMaxFrames = 300;

  QVSkinImage() = default;
  ~QVSkinImage();
  QVSkinImage(QVSkinImage const&) = delete;
  QVSkinImage& operator=(QVSkinImage const&) = delete;

  // False, logged, for a missing or undecodable file; nothing changes then.
  bool load(std::string const& path);

  // Render thread. Makes the textures of the frames when missing (after deleting those of
  // the previous picture) and points QVDrawNode::mainTexture at frame 0. False while there
  // is no picture, so nothing is drawn before the first skin.
  bool prepareTextures(float scale);
  void releaseTextures();

  int width() const { return width_; }
  int height() const { return height_; }
  int frameCount() const { return static_cast<int>(frames_.size()); }
  bool hasAlpha() const { return hasAlpha_; }

  // Pixels of frame 0 for painting into canvases (QVSkinImage_Pixels.cpp): the w x h
  // rectangle at (x, y), four bytes a pixel in the frame's byte order (alpha 255 for a picture
  // without one); false, with `out` untouched, when the rectangle leaves the picture.
  bool copyFramePixels(int x, int y, int w, int h, std::vector<unsigned char>& out) const;
  // Frame 0 as decoded (three bytes a pixel, four with alpha), shared: it stays valid for its
  // holder after another picture replaced it. Null without a picture.
  std::shared_ptr<unsigned char const[]> firstFrame() const;

 private:
  std::vector<std::shared_ptr<unsigned char[]>> frames_;
  std::vector<QVTexture*> textures_;  // owned
  int width_ = 0;
  int height_ = 0;
  bool hasAlpha_ = false;
  bool reloadPending_ = false;
};
