// Video passes over decks whose pictures are one colour each, made on the render thread at
// their first upload: what a test of the mix, the video window or the skin's preview shows.
#pragma once

#include <atomic>

#include <cstdint>
#include <memory>
#include <vector>

#include "gui_nodes/video/QVVideoRenderPasses.h"
#include "opengl_directx/QVTexture.h"
#include "tests/support/gl/GlReadbackHarness.h"

// A deck whose picture is one colour, made on the render thread at its first upload.
class SolidDeck : public QVDeckVideo {
 public:
  SolidDeck(Rgba colour, int widthPx, int* alive) : colour_(colour), width_(widthPx), alive_(alive) { ++*alive_; }
  ~SolidDeck() override { --*alive_; }

  bool renderToTexture() override {
    ++uploads;
    if (frame_ && !recoloured_) return false;
    if (!frame_) {
      frame_.reset(QVTexture::createTexture(1, 1.0f));
      effect_.reset(QVTexture::createTexture(1, 1.0f));
      effect_->initDrawToTexture(width_, 8, kPixelFormatBGRA);
    }
    std::vector<uint8_t> bytes;
    for (int i = 0; i < width_ * 8; ++i) {
      bytes.insert(bytes.end(), {static_cast<uint8_t>(colour_.b), static_cast<uint8_t>(colour_.g),
                                 static_cast<uint8_t>(colour_.r), 255});
    }
    frame_->initWithOrRefreshData(bytes.data(), width_, 8, kPixelFormatBGRA, 0);
    recoloured_ = false;
    return true;
  }
  // The next upload brings a new picture of this colour, as the deck's next video frame would.
  void recolour(Rgba colour) {
    colour_ = colour;
    recoloured_ = true;
  }
  int videoWidth() override { return width_; }
  QVTexture* frameTexture() override { return frame_.get(); }
  QVTexture* effectTexture() override { return effect_.get(); }
  bool isPlaying() override { return true; }

  int uploads = 0;

 private:
  Rgba colour_;
  bool recoloured_ = false;
  int width_;
  int* alive_;
  std::unique_ptr<QVTexture> frame_;
  std::unique_ptr<QVTexture> effect_;
};

struct Decks {
  Rgba colours[2] = {kWhiteRgba(), kWhiteRgba()};
  int widths[2] = {64, 64};
  bool exist = true;
  // Counted on the render thread, read by the test's thread.
  std::atomic<int> made{0};
  int alive = 0;
  bool closing = false;
  float scale = 1.0f;
  static Rgba kWhiteRgba() { return {255, 255, 255, 255}; }

  QVVideoRenderPasses::Hooks hooks() {
    QVVideoRenderPasses::Hooks h;
    h.renderingMustStop = [this] { return closing; };
    h.skinScale = [this] { return scale; };
    h.decksExist = [this] { return exist; };
    h.makeDeckVideo = [this](int deck, int) -> std::unique_ptr<QVDeckVideo> {
      ++made;
      return std::make_unique<SolidDeck>(colours[deck], widths[deck], &alive);
    };
    return h;
  }
};
