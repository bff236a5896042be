// CVinylDecode: the simple timecode decoder. Per interleaved stereo block it returns the playing
// speed (1.0 normal, negative backwards) and keeps the last two absolute positions it decoded
// (in blocks of 4480 frames, -1 for a frame that failed its checks) for its owner to read.
// process() rewrites the block it is given: it returns holding the input with the DC offset
// removed and doubled.
//
// The signal: the left channel is a carrier of 28 samples per period at normal speed (1575 Hz
// at 44100 Hz); the right channel is the same carrier a quarter period behind (ahead when
// played backwards), its half-waves loud or quiet to spell the frames CTimecodeFrameReader
// reads. Speed comes from the left channel's zero crossings, direction from which lag of the
// right channel matches the left, positions from the right channel's half-waves.
//
// The carrier is measured through a tone filter the decoder is given (CTimecodeToneFilter) and
// owns; a null filter is refused (std::invalid_argument).
//
// Threads: built and destroyed on the thread that builds its live input; process() runs on the
// audio I/O thread only, allocates nothing and takes no lock. A block of any length is taken:
// longer ones than kMaxChunkFrames are worked through in pieces, and the speed of the last
// piece is returned.
#pragma once

#include <memory>

class CTimecodeToneFilter;

class CVinylDecode {
 public:
  static constexpr int kMaxChunkFrames = 4410;

  explicit CVinylDecode(std::unique_ptr<CTimecodeToneFilter> toneFilter);
  ~CVinylDecode();
  CVinylDecode(CVinylDecode const&) = delete;
  CVinylDecode& operator=(CVinylDecode const&) = delete;

  double process(float* stereo, int frames);

  int position = -1;
  int previousPosition = -1;

 private:
  struct State;
  double processChunk(float* stereo, int frames);
  double silence();
  void resetHalfWaves();
  // Speed from the left channel's crossings; false when too many intervals are irregular.
  bool measureSpeed(float const* stereo, int frames);
  int detectDirection(float const* stereo, int frames);
  void processForDecoding(float const* stereo, int frames, int direction);
  void tryToDecodePositionFromHalfFreqs(int direction);

  State* state_ = nullptr;
};
