// QVLiveFrameExchange: hands the newest captured picture from a capture thread to the render
// thread without tearing. The capture side fills a buffer of its own, then swaps it with the
// published one under a lock held only for the swap; the render side swaps the published one
// out the same way. Buffers grow to the picture's size, so no size overflows them.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

struct QVLiveFrame {
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
  int bytesPerPixel = 4;  // 3: B,G,R; 4: B,G,R,A
};

class QVLiveFrameExchange {
 public:
  // Capture thread: a buffer of at least width x height x bytesPerPixel to fill, then publish().
  QVLiveFrame& beginWrite(int width, int height, int bytesPerPixel);
  void publish();

  // Render thread: true and `out` swapped with the newest picture when one came since the
  // last take (out's old buffer is reused by the capture side).
  bool take(QVLiveFrame& out);

 private:
  QVLiveFrame writing_;
  QVLiveFrame published_;
  bool fresh_ = false;
  std::mutex lock_;
};
