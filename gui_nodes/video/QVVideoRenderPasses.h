// QVVideoRenderPasses: what the video canvas draws on every pass of the render loop, and the
// video textures the skin pass hands to the skin's video nodes. The video pass crossfades the
// two decks' pictures into one off-screen mix texture of the canvas's size, draws the
// overlays over it, gives every second mixed frame to the recorder while it records, and
// draws the mix to the window.
//
// Draw on change: every pass uploads the decks' and the live input's newest frames and picks
// up committed overlays, but the mix is made again only when its picture would differ (a new
// deck frame, a crossfader move, a new or moving overlay, a new mix texture, the recorder
// waiting for frames), and the window is drawn only when the mix or the live picture changed
// or the window lost its picture. A pass with nothing new draws and presents nothing, and the
// mix texture (and so the skin's preview) keeps its picture.
//
// Threads: constructed on the main thread before the render loop starts; every other call
// on the render thread with the video canvas's (shared) context current. The crossfader is
// read once per pass from alpha_video_crossfader. The deck renderers are made on the first
// video pass that finds both decks and deleted by releaseRenderers() (the canvas's GL
// release), both on the render thread.
#pragma once

#include <functional>
#include <memory>

#include "gui_nodes/video/QVDeckVideo.h"
#include "opengl_directx/QVCanvasPasses.h"

class QVNodeManager;
class QVOverlayGraphicsLayers;
class QVTexture;
class QVVideoFrameSink;
class QVLiveVideo;

class QVVideoRenderPasses : public QVCanvasPasses {
 public:
  static constexpr int kVideoPreviewSlot = 280;
  static constexpr int kDeckVideoSlots[2] = {918, 1557};
  static constexpr int kMinDrawnVideoWidth = 11;
  static constexpr float kTransitionMixStep = 0.001f;

  struct Hooks {
    // The main frame's close test: true once no pass may draw any more.
    std::function<bool()> renderingMustStop;
    // The skin's current scale factor (the mix texture is made at it).
    std::function<float()> skinScale;
    // Whether the application has made both decks.
    std::function<bool()> decksExist;
    // The video renderer of a deck (0 or 1) for the given engine flag.
    std::function<std::unique_ptr<QVDeckVideo>(int deck, int opengl)> makeDeckVideo;
    // The live input, made with the deck renderers (render thread); may give null.
    std::function<std::unique_ptr<QVLiveVideo>(int opengl)> makeLiveVideo;
  };

  explicit QVVideoRenderPasses(Hooks hooks);
  ~QVVideoRenderPasses() override;

  void renderInitial(double dt, int pass, int outputWidth, int outputHeight) override;
  void renderMain(double dt, int pass, int outputWidth, int outputHeight) override;
  void redrawWhole() override { windowStale_ = true; }
  bool presents() const override { return drewWindow_; }

  // Render thread: deletes the deck renderers and the mix texture.
  void releaseRenderers();
  void releaseGraphics() override { releaseRenderers(); }
  // Render thread, before the skin is drawn: the video nodes get the mix and deck pictures.
  void assignSkinTextures(QVNodeManager& nodeManager);

  // Render thread: null until the renderers are made.
  QVDeckVideo* deckVideo(int deck) const { return decks_[deck].get(); }
  QVTexture* mixTexture() const { return mix_.get(); }
  QVLiveVideo* liveVideo() const { return live_.get(); }
  // Render thread: true when the deck on the crossfader's side plays video.
  bool isVideoContentPlayingInMaster() const;
  // Gives the frame textures the transition mix when it moved by kTransitionMixStep or more.
  void setVideoTransitionMix(float mix);
  float currentTransitionMix() const { return currentMix_; }
  double totalTime() const { return totalTime_; }

  // Any thread: the layers drawn over the mix, made with the passes, so the application can add
  // its layers at start before any pass ran. Never null, never deleted while the passes live.
  QVOverlayGraphicsLayers* getOverlayGraphicsLayers() const { return overlays_.get(); }

  // Main thread, before the render loop starts or after it stopped; null stops recording.
  void setFrameSink(QVVideoFrameSink* sink) { sink_ = sink; }

 private:
  // What the mix was made of: a mix made of the same frames at the same weights (and no newer
  // upload into them) is the same picture.
  struct MixInputs {
    QVTexture* frames[2] = {nullptr, nullptr};
    double weights[2] = {0.0, 0.0};  // 0 for a deck not drawn
    bool operator==(MixInputs const&) const = default;
  };

  void initRenderers(int opengl);
  bool renderersReady() const { return decks_[0] && decks_[1]; }
  // True when it made a new mix texture.
  bool ensureMixTexture(int width, int height);
  MixInputs mixInputs() const;
  bool mixMustBeMade(bool newTexture);
  void clearWindow();
  void mixDecks(double dt, int width, int height);
  void recordFrame(int width, int height);
  void drawOverlays(double dt, int width, int height);

  Hooks hooks_;
  std::unique_ptr<QVDeckVideo> decks_[2];
  std::unique_ptr<QVTexture> mix_;
  std::unique_ptr<QVLiveVideo> live_;
  QVVideoFrameSink* sink_ = nullptr;
  std::unique_ptr<QVOverlayGraphicsLayers> const overlays_;
  float currentMix_ = 0.5f;
  double totalTime_ = 0.0;
  long mixedFrames_ = 0;
  // Change tracking, render thread.
  MixInputs mixed_;
  bool framesUploaded_ = false;  // a deck's frame texture got a new picture since the mix
  bool liveUploaded_ = false;    // the live picture changed since the window was drawn
  bool windowStale_ = true;      // the window's picture is not the one a pass would draw
  bool windowShowsMix_ = false;  // the window holds the mix (else it was cleared)
  bool drewWindow_ = false;      // the last pass drew the window
};
