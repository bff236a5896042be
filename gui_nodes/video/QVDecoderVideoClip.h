// QVDecoderVideoClip: an overlay clip's own video decoder (one not registered to a deck).
#pragma once

#include <memory>

#include "gui_nodes/video/QVClipDecoder.h"

class QVDecoderVideo;

class QVDecoderVideoClip : public QVClipDecoder {
 public:
  QVDecoderVideoClip();
  ~QVDecoderVideoClip() override;

  bool open(std::string const& path, double& lengthSeconds) override;
  double frameRate() override;
  int frameWidth() override;
  int frameHeight() override;
  double firstFramePts() override;
  bool nextFrame(void* picture, double* pts, int seekSample) override;

 private:
  std::unique_ptr<QVDecoderVideo> decoder_;
};
