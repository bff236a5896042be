// The render-thread side of a deck's picture: playback start and stop from the decoder's
// hand-shake, and the upload of the frame due at the deck's position.
#include "gui_nodes/video/QVVideoSourceRenderer.h"

#include <algorithm>
#include <cmath>

#include "common/QVLogging.h"
#include "common/QVThread.h"
#include "dsp/mixer/QVAudioSignalSource.h"
#include "gui_nodes/video/QVVideoFrameDecoder.h"
#include "opengl_directx/QVTexture.h"

namespace {
constexpr int kDeckRingSize = 128;
constexpr int kOtherRingSize = 20;
// However large the pictures, a ring that holds the frame due and the next one.
constexpr int kFewestFrames = 2;
// Besides the span the frames cover: the frame due may lie just before it, and one is being
// decoded.
constexpr int kSpareFrames = 2;
constexpr int kSourceWorkerPriority = 1;
}  // namespace

QVVideoSourceRenderer::QVVideoSourceRenderer(int id, int useOpenGL, QVAudioSignalSource* source,
                                             std::unique_ptr<QVVideoFrameDecoder> decoder,
                                             TextureCreatedCallback textureCreated)
    : selfId_(id),
      useOpenGL_(useOpenGL),
      source_(source),
      decoder_(std::move(decoder)),
      textureCreated_(textureCreated) {
  if (!decoder_) {
    QVLOG("QVVideoSourceRenderer -- ERROR -- can not get codec object");
    return;
  }
  decoder_->setSeekAnnouncement(&QVVideoSourceRenderer::onAnnounceSeek, this);
}

QVVideoSourceRenderer::~QVVideoSourceRenderer() {
  stopPlayback();
  if (decoder_) {
    decoder_->setSeekAnnouncement(nullptr, nullptr);
    decoder_->setRendererGone();
  }
}

int QVVideoSourceRenderer::ringSizeFor(int id, std::size_t bytesPerFrame, double framesPerSecond,
                                       std::size_t budgetBytes) {
  int size = id == 0 || id == 1 ? kDeckRingSize : kOtherRingSize;
  // The frames ahead of the position, and those behind it that a scratch back within the
  // second a picture may trail shows without a seek.
  if (framesPerSecond > 0.0 && std::isfinite(framesPerSecond)) {
    double const span = std::ceil((kLookAheadSeconds + kShownWithinSeconds) * framesPerSecond) + kSpareFrames;
    if (span < size) size = static_cast<int>(span);
  }
  if (bytesPerFrame > 0) {
    std::size_t const fits = std::max<std::size_t>(budgetBytes / bytesPerFrame, kFewestFrames);
    if (fits < static_cast<std::size_t>(size)) size = static_cast<int>(fits);
  }
  return size;
}

int QVVideoSourceRenderer::videoWidth() { return decoder_ ? decoder_->frameWidth() : -1; }

void QVVideoSourceRenderer::positionAndLength(double& pos, double& len) const {
  if (source_ == nullptr) {
    pos = 0.0;
    len = -1.0;
    return;
  }
  pos = source_->GetCurrentPos() / kPositionRate;
  len = source_->GetLength() / kPositionRate;
}

void QVVideoSourceRenderer::onAnnounceSeek(void* renderer, float, int) {
  auto* self = static_cast<QVVideoSourceRenderer*>(renderer);
  if (self != nullptr && self->decoder_ && self->decoder_->isCDG()) self->seekAnnounced_.store(true);
}

void QVVideoSourceRenderer::prepareRing() {
  seekAnnounced_.store(false);
  lastShownPts_ = -1.0;
  lastSourcePos_ = -1.0;
  writeIndex_ = -1;
  decodedOnce_ = false;
  frameWidth_ = decoder_->frameWidth();
  frameHeight_ = decoder_->frameHeight();
  std::size_t const bytes =
      frameWidth_ > 0 && frameHeight_ > 0 ? static_cast<std::size_t>(frameWidth_) * frameHeight_ * 4 : 0;
  // A CD+G picture is small and built up packet by packet: its ring keeps the full length.
  double const framesPerSecond = decoder_->isCDG() ? 0.0 : decoder_->frameRate();
  if (!ring_.allocate(ringSizeFor(selfId_, bytes, framesPerSecond, ringBudgetBytes_), bytes)) {
    QVLOG("CRITICAL ERROR -- can not allocate memory for the video frames !!!");
  }
}

void QVVideoSourceRenderer::startPlaybackWithoutWorker() {
  if (!decoder_ || playing_.load()) return;
  prepareRing();
  playing_.store(true);
}

void QVVideoSourceRenderer::startPlayback() {
  if (!decoder_ || playing_.load()) return;
  startPlaybackWithoutWorker();
  thread_ = std::make_unique<QVThread>(&QVVideoSourceRenderer::workerFunction, this, kSourceWorkerPriority,
                                       kWorkerPeriodMs, "videoSourceRenderer");
}

void QVVideoSourceRenderer::stopPlayback() {
  if (!playing_.load()) return;
  playing_.store(false);
  thread_.reset();  // joins the cycle in progress
  writeIndex_ = -1;
  ring_.release();
}

bool QVVideoSourceRenderer::workerFunction(void* renderer) {
  if (renderer != nullptr) static_cast<QVVideoSourceRenderer*>(renderer)->workerCycle();
  return true;
}

bool QVVideoSourceRenderer::renderToTexture() {
  if (!decoder_) return false;
  decoder_->noteRenderPass();
  std::atomic<uint32_t>& handshake = decoder_->handshake();
  // A close and the next open arrive in that order: the decoder sets "opened" only once the
  // word is clear again.
  if (handshake.load() & QVVideoFrameDecoder::kClosed) {
    stopPlayback();
    handshake.store(0);
  }
  if (handshake.load() & QVVideoFrameDecoder::kOpened) {
    startPlayback();
    handshake.store(0);
  }
  if (!playing_.load()) return false;
  return uploadNearestFrame(decoder_->isCDG());
}

void QVVideoSourceRenderer::makeTextures(bool& created) {
  // The render loop chose the engine for this pass already.
  float const scale = !texture_ && textureScale_ ? textureScale_() : 1.0f;
  if (!texture_) {
    texture_.reset(QVTexture::createTexture(1, scale));
    if (texture_) texture_->tag = kTextureTag;
    created = created || texture_ != nullptr;
  }
  if (!renderTarget_) {
    renderTarget_.reset(QVTexture::createTexture(1, scale));
    if (renderTarget_) renderTarget_->tag = kRenderTargetTag;
    created = created || renderTarget_ != nullptr;
  }
}

bool QVVideoSourceRenderer::uploadNearestFrame(bool cdg) {
  double pos = 0.0;
  double len = 0.0;
  positionAndLength(pos, len);
  double pts = QVVideoFrameRing::kEmpty;
  int const index = ring_.nearest(pos, pts);
  // A CD+G picture builds up from all earlier packets, so a far one is still the best there is.
  if (index < 0 || (std::fabs(pts - pos) > kShownWithinSeconds && !cdg)) return false;
  if (pts == lastShownPts_) return false;

  bool created = false;
  makeTextures(created);
  if (!texture_) {
    lastShownPts_ = pts;
    return false;
  }
  // Null when the worker took the entry meanwhile: the next pass picks again.
  uint8_t const* pixels = ring_.beginRead(index, pts);
  if (pixels == nullptr) return false;
  lastShownPts_ = pts;
  texture_->setScallingNone(cdg ? 1 : 0);
  int const ok =
      texture_->initWithOrRefreshData(const_cast<uint8_t*>(pixels), frameWidth_, frameHeight_, kPixelFormatBGRA, 0);
  ring_.endRead();
  if (ok == 0) {
    QVLOG("error: RenderToTexture: can not refresh data");
    texture_.reset();
  }
  if (renderTarget_) {
    renderTarget_->setScallingNone(cdg ? 1 : 0);
    if (renderTarget_->initDrawToTexture(frameWidth_, frameHeight_, kPixelFormatBGRA) == 0) {
      QVLOG("error: RenderToTexture: can not init renderToTexture special texture");
      renderTarget_.reset();
    }
  }
  if (created && textureCreated_ != nullptr) textureCreated_(this);
  return true;
}
