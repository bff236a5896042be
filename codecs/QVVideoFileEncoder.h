// QVVideoFileEncoder: writes a recording of the video output as an MP4 file: H.264 through
// libx264 when the media library has it at run time, else MPEG-4 Visual; AAC stereo sound.
// The file is written under a temporary name beside the target and given the target's name
// only by a successful finish(), so a full disk, a failed write or an abandoned recording
// leaves nothing under the final name.
//
// Pictures come as R,G,B,A bytes (bottom row first when flagged) at any size; they are
// converted (and scaled when their size differs from the first picture's) to the encoder's
// YUV 4:2:0. Picture times are seconds from the first picture; sound times follow the sample
// count from the first block, both starting at 0.
//
// Threads: one thread uses an encoder from open() to finish() or abandon().
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QVVideoFileEncoder {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kChannels = 2;

  QVVideoFileEncoder();
  ~QVVideoFileEncoder();  // an unfinished file is abandoned
  QVVideoFileEncoder(QVVideoFileEncoder const&) = delete;
  QVVideoFileEncoder& operator=(QVVideoFileEncoder const&) = delete;

  // Test seam: false makes open() use MPEG-4 Visual as when libx264 is missing.
  void allowH264(bool allow) { allowH264_ = allow; }

  // Starts a file of width x height pictures (rounded down to even sizes, at least 2 x 2) at
  // a nominal fps. False, logged, when no encoder or no temporary file can be had.
  bool open(std::string const& path, int width, int height, double fps);
  bool isOpen() const;
  // "h264" or "mpeg4" once open.
  char const* videoCodecName() const;

  bool writePicture(uint8_t const* rgba, int width, int height, bool bottomRowFirst, double seconds);
  // Interleaved stereo frames at kSampleRate.
  bool writeSound(float const* frames, int count);

  // Flushes both encoders, writes the index and renames the file into place. False, logged,
  // when any step failed (the target is then untouched).
  bool finish();
  // Drops the file.
  void abandon();

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool allowH264_ = true;
};
