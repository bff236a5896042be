// QVDecoderVideoFrames: the deck video decoder (registered under the deck's number) seen as
// a renderer's frame source. It does not own the decoder, which lives as long as the deck.
#pragma once

#include <memory>

#include "gui_nodes/video/QVVideoFrameDecoder.h"

class QVDecoderVideo;

class QVDecoderVideoFrames : public QVVideoFrameDecoder {
 public:
  explicit QVDecoderVideoFrames(QVDecoderVideo& decoder) : decoder_(decoder) {}
  // Null when no decoder is registered under `playerId`.
  static std::unique_ptr<QVVideoFrameDecoder> forPlayer(int playerId);

  std::atomic<uint32_t>& handshake() override;
  void setRendererGone() override;
  void noteRenderPass() override;
  int sampleRate() override;
  int frameWidth() override;
  int frameHeight() override;
  double firstFramePts() override;
  double frameRate() override;
  bool isCDG() override;
  bool nextFrame(void* picture, double* pts, int seekSample) override;
  void setSeekAnnouncement(SeekCallback callback, void* user) override;

 private:
  QVDecoderVideo& decoder_;
};
