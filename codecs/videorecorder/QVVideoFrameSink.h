// QVVideoFrameSink: where the video passes hand composed frames while the video is being
// recorded. The render thread asks isRecording() once per pass and gives away a fresh
// width x height x 4 buffer (R,G,B,A, bottom row first) per recorded frame.
#pragma once

#include <cstdint>
#include <memory>

class QVVideoFrameSink {
 public:
  virtual ~QVVideoFrameSink() = default;
  virtual bool isRecording() = 0;
  virtual void putVideoFrame(std::unique_ptr<uint8_t[]> pixels, int width, int height, int opengl) = 0;
};
