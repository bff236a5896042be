// CVinylDecode: the simple timecode decoder. Per interleaved stereo block it returns the playing
// speed (1.0 normal, negative backwards) and keeps the last two absolute positions it decoded
// (in blocks of 4480 frames, -1 for a frame that failed its checks) for its owner to read.
// process() may rewrite the block it is given.
//
// Threads: built and destroyed on the thread that builds its live input; process() runs on the
// audio I/O thread only, allocates nothing and takes no lock.
#pragma once

class CVinylDecode {
 public:
  CVinylDecode();
  ~CVinylDecode();
  CVinylDecode(CVinylDecode const&) = delete;
  CVinylDecode& operator=(CVinylDecode const&) = delete;

  double process(float* stereo, int frames);

  int position = -1;
  int previousPosition = -1;

 private:
  struct State;
  State* state_ = nullptr;
};
