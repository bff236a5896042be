/*
 * Draws the video canvas in two steps: renderInitial() uploads new deck and live pictures and
 * notes that it did, then renderMain() decides from those notes whether to mix again and whether
 * to redraw the window. mixMustBeMade() stores the inputs it compared in mixed_, and mixDecks()
 * draws from that copy, so the two must run in this order. The deck renderers and the mix texture
 * are made on demand in renderMain(), and a failed attempt is repeated on a later pass.
 */
#include "gui_nodes/video/QVVideoRenderPasses.h"

#include <cmath>
#include <numbers>
#include <new>
#include <utility>

#include "codecs/videorecorder/QVVideoFrameSink.h"
#include "common/QVLogging.h"
#include "gui_nodes/QVNodeManager.h"
#include "gui_nodes/QVNodeVideo.h"
#include "gui_nodes/video/QVOverlayGraphicsLayers.h"
#include "gui_nodes/video/QVOverlayItemDrawing.h"
#include "gui_nodes/video/QVVideoCrossfader.h"
#include "opengl_directx/QVTexture.h"
#include "opengl_directx/QVVideoScene.h"
#include "opengl_directx/capture/QVLiveVideo.h"

namespace {

// The wrap is 50 full turns of 2 pi, about 314.16, so a sine or cosine of the total time does not
// jump when it is subtracted.
constexpr double kTotalTimeWrap = 100.0 * std::numbers::pi;
constexpr int kMixTextureKind = 4;

int openGLFlag() { return QVTexture::renderEngine() == kRenderEngineOpenGL ? 1 : 0; }

void drawOverlayItem(TOverlayItem* item, TOverlayPage const* page, int opengl, float width, float height, double dt,
                     int skipUpdate, int skipDraw, void*) {
  displayOverlayItem(item, page, opengl, width, height, dt, skipUpdate, skipDraw);
}

void giveTexture(QVNodeManager& nodeManager, int slot, QVTexture* texture, bool flip) {
  if (auto* node = dynamic_cast<QVNodeVideo*>(nodeManager.tableNode(slot))) node->setTexture(texture, flip);
}

}  // namespace

QVVideoRenderPasses::QVVideoRenderPasses(Hooks hooks)
    : hooks_(std::move(hooks)), overlays_(std::make_unique<QVOverlayGraphicsLayers>(&drawOverlayItem, nullptr)) {}

QVVideoRenderPasses::~QVVideoRenderPasses() = default;

void QVVideoRenderPasses::renderInitial(double dt, int pass, int, int) {
  if (pass == 0) return;
  totalTime_ += dt;
  if (totalTime_ > kTotalTimeWrap) totalTime_ -= kTotalTimeWrap;
  if (!renderersReady()) return;
  // The upload call stands left of the || so that it runs even when the flag is already set. The
  // flag stays set over several passes until mixMustBeMade() clears it.
  for (auto& deck : decks_) framesUploaded_ = deck->renderToTexture() || framesUploaded_;
  if (live_) liveUploaded_ = live_->renderToTexture() || liveUploaded_;
  // Video effects are off: the effect targets are not drawn into.
}

void QVVideoRenderPasses::renderMain(double dt, int pass, int width, int height) {
  // Cleared before the first early return, so presents() answers false for a pass that leaves
  // without drawing.
  drewWindow_ = false;
  if (hooks_.renderingMustStop && hooks_.renderingMustStop()) return;
  if (pass == 0) return;
  int const opengl = openGLFlag();
  initRenderers(opengl);
  if (!renderersReady()) {
    clearWindow();
    return;
  }
  bool const newTexture = ensureMixTexture(width, height);
  if (!mix_) {
    clearWindow();
    return;
  }
  if (mixMustBeMade(newTexture)) {
    mixDecks(dt, width, height);
    windowStale_ = true;
  }
  if (!windowStale_ && !liveUploaded_ && windowShowsMix_) return;
  videoSceneBegin();
  mix_->drawFull(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1, true);
  if (QVTexture* live = live_ ? live_->texture() : nullptr) live->drawFull(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0, true);
  windowStale_ = liveUploaded_ = false;
  windowShowsMix_ = drewWindow_ = true;
}

// Nothing to mix (no decks yet, or no mix texture to be had): the window is only cleared.
void QVVideoRenderPasses::clearWindow() {
  // After one clear both flags are false, so further passes without a mix return here until
  // redrawWhole() or a drawn mix sets one again.
  if (!windowStale_ && !windowShowsMix_) return;
  videoSceneBegin();
  windowStale_ = windowShowsMix_ = false;
  drewWindow_ = true;
}

QVVideoRenderPasses::MixInputs QVVideoRenderPasses::mixInputs() const {
  double const crossfader = alpha_video_crossfader.load();
  double const weights[2] = {1.0 - crossfader, crossfader};
  MixInputs inputs;
  for (int deck = 0; deck < 2; ++deck) {
    QVTexture* const frame = decks_[deck]->frameTexture();
    // A skipped deck keeps a null frame and weight 0, so a crossfader move that only changes the
    // share of an undrawn deck does not by itself differ from mixed_. With the crossfader at 0.25
    // the weights are 0.75 and 0.25; at 0 deck 1 is left out.
    if (decks_[deck]->videoWidth() < kMinDrawnVideoWidth || frame == nullptr || weights[deck] <= 0.0) continue;
    inputs.frames[deck] = frame;
    inputs.weights[deck] = weights[deck];
  }
  return inputs;
}

// Every pass picks up the overlays committed since the last, whether or not it mixes.
bool QVVideoRenderPasses::mixMustBeMade(bool newTexture) {
  // Called on its own line because inside the || chain below it would be skipped whenever an
  // earlier term is true.
  bool const overlaysChanged = overlays_->pickUpChanges();
  bool const recording = sink_ != nullptr && sink_->isRecording();
  MixInputs const inputs = mixInputs();
  // framesUploaded_ is needed beside the comparison: a new picture in the same texture leaves
  // pointer and weight equal. Recording forces a mix on each pass because recordFrame() is reached
  // only through mixDecks().
  bool const changed = newTexture || overlaysChanged || recording || framesUploaded_ || !(inputs == mixed_) ||
                       !overlays_->isStill();
  if (changed) {
    mixed_ = inputs;
    framesUploaded_ = false;
  }
  return changed;
}

void QVVideoRenderPasses::initRenderers(int opengl) {
  if (decks_[0] || !hooks_.decksExist || !hooks_.decksExist()) return;
  QVLOG("InitVideoSourceRenderers opengl=%d", opengl);
  if (!hooks_.makeDeckVideo) return;
  for (int deck = 0; deck < 2; ++deck) decks_[deck] = hooks_.makeDeckVideo(deck, opengl);
  // decks_[0] marks the work as done for the test at the top, so a half-made pair is dropped whole
  // and a later pass starts again. The live input is optional and does not count here.
  if (!renderersReady()) {
    decks_[0].reset();
    decks_[1].reset();
    return;
  }
  if (!live_ && hooks_.makeLiveVideo) live_ = hooks_.makeLiveVideo(opengl);
}

void QVVideoRenderPasses::releaseRenderers() {
  QVLOG("DeinitVideoSourceRenderers opengl=%d", openGLFlag());
  decks_[0].reset();
  decks_[1].reset();
  live_.reset();
  mix_.reset();
  overlays_->releaseShownItems();
  // The stored frame pointers came from the decks just deleted; left in place, they could equal
  // the address of a new texture and hide a change.
  mixed_ = MixInputs{};
  framesUploaded_ = liveUploaded_ = windowShowsMix_ = false;
  windowStale_ = true;
}

bool QVVideoRenderPasses::ensureMixTexture(int width, int height) {
  float const scale = hooks_.skinScale ? hooks_.skinScale() : 1.0f;
  // False means either that the old texture still fits or that none could be made; the caller
  // tells them apart by testing mix_. Both decks must exist before this call, since the loop below
  // uses them unchecked.
  if (mix_ && mix_->getWidth() == width && mix_->getHeight() == height && mix_->scale == scale) return false;
  if (mix_) {
    for (auto& deck : decks_) {
      if (QVTexture* effect = deck->effectTexture()) effect->scale = scale;
    }
    mix_.reset();
  }
  mix_.reset(QVTexture::createTexture(1, scale));
  if (!mix_) return false;
  mix_->tag = kMixTextureKind;
  if (mix_->initDrawToTexture(width, height, kPixelFormatBGRA) == 0) {
    QVLOG("error: mainVideoRenderTexture: can not init mainVideoRenderTexture special texture");
    mix_.reset();
    return false;
  }
  return true;
}

void QVVideoRenderPasses::mixDecks(double dt, int width, int height) {
  mix_->drawToTexture(1);
  videoSceneClear();
  videoSceneKeepAlpha(true);
  setVideoTransitionMix(static_cast<float>(alpha_video_crossfader.load()));
  for (int deck = 0; deck < 2; ++deck) {
    if (QVTexture* const frame = mixed_.frames[deck]) {
      frame->drawFull(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, static_cast<float>(mixed_.weights[deck]), 0, true);
    }
  }
  drawOverlays(dt, width, height);
  videoSceneKeepAlpha(false);
  // Runs after the overlays and before the target is switched back, so the recorded picture
  // includes them.
  recordFrame(width, height);
  mix_->drawToTexture(0);
}

void QVVideoRenderPasses::drawOverlays(double dt, int width, int height) {
  overlays_->updateFromRenderThread(dt, openGLFlag(), static_cast<float>(width), static_cast<float>(height), 0, 0);
}

void QVVideoRenderPasses::recordFrame(int width, int height) {
  if (sink_ == nullptr || !sink_->isRecording()) return;
  ++mixedFrames_;
  // Odd counts go on: mixes 1, 3 and 5 are recorded, 2 and 4 are not. The counter runs only while
  // recording.
  if (mixedFrames_ % 2 == 0) return;
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[static_cast<size_t>(width) * height * 4]);
  if (!pixels) return;
  mix_->getContentToBuffer(pixels.get(), width, height);
  sink_->putVideoFrame(std::move(pixels), width, height, openGLFlag());
}

void QVVideoRenderPasses::setVideoTransitionMix(float mix) {
  // Compares with the value last handed out, not the last one asked for, so slow moves add up:
  // from 0.5, the values 0.5004 and 0.5008 are held back and 0.5012 is passed on.
  if (std::fabs(currentMix_ - mix) < kTransitionMixStep) return;
  currentMix_ = mix;
  for (auto& deck : decks_) {
    if (!deck) continue;
    if (QVTexture* frame = deck->frameTexture()) frame->setPixelFloatConstant_Mix(mix);
  }
}

bool QVVideoRenderPasses::isVideoContentPlayingInMaster() const {
  // At exactly 0.5 deck 1 counts as the master side.
  int const side = alpha_video_crossfader.load() < 0.5 ? 0 : 1;
  QVDeckVideo* const deck = decks_[side].get();
  return deck != nullptr && deck->videoWidth() > 0 && deck->isPlaying();
}

void QVVideoRenderPasses::assignSkinTextures(QVNodeManager& nodeManager) {
  // Nodes receive plain pointers while this class keeps ownership of the mix. ensureMixTexture()
  // may replace that texture, so the nodes must be given the current one again before they draw.
  giveTexture(nodeManager, kVideoPreviewSlot, mix_.get(), true);
  for (int deck = 0; deck < 2; ++deck) {
    QVTexture* const effect = decks_[deck] ? decks_[deck]->effectTexture() : nullptr;
    if (decks_[deck]) giveTexture(nodeManager, kDeckVideoSlots[deck], effect, false);
  }
}
