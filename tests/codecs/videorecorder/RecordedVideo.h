// Reads a recorded video file back with the media library: its video codec and size, every
// picture's time and the colour at a few points, and the sound as mono samples with the
// time of the first one.
#pragma once

#include <array>
#include <string>
#include <vector>

struct RecordedPicture {
  double seconds = 0.0;
  std::array<int, 3> centre{};  // R, G, B at the middle
  std::array<int, 3> bottom{};  // R, G, B in the middle of the bottom row
};

struct RecordedVideo {
  bool opened = false;
  std::string videoCodec;  // "h264", "mpeg4", ...
  int width = 0;
  int height = 0;
  std::vector<RecordedPicture> pictures;  // in presentation order
  std::string audioCodec;
  int sampleRate = 0;
  double soundStart = 0.0;
  std::vector<float> sound;  // left channel
};

RecordedVideo readRecordedVideo(std::string const& path);
