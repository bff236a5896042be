// QVClipDecoder: what an overlay clip's player needs of its own video decoder. Every call is
// made on the player's worker thread.
#pragma once

#include <string>

class QVClipDecoder {
 public:
  virtual ~QVClipDecoder() = default;
  // Opens the file; its length in seconds on success.
  virtual bool open(std::string const& path, double& lengthSeconds) = 0;
  virtual double frameRate() = 0;
  virtual int frameWidth() = 0;
  virtual int frameHeight() = 0;
  virtual double firstFramePts() = 0;
  // frameWidth() x frameHeight() x 4 bytes into `picture` (16-byte aligned) and its time in
  // seconds; seekSample 0 starts the file again.
  virtual bool nextFrame(void* picture, double* pts, int seekSample) = 0;
};
