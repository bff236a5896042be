// Generated drum tracks as stereo MP3 files, encoded with the recorder's own MP3 writer, for the
// whole-file analysis tests and benchmark. A chord under the drums (A minor) gives the track a
// key a key detector would find. Long files repeat one generated stretch, so memory stays that
// of the stretch: pick a length holding whole bars for a seamless loop.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "codecs/QVEncoderLame.h"
#include "tests/support/DrumPatterns.h"

namespace drum_mp3 {

// The pattern's drums with a quiet A minor chord, mono, full scale 1.0.
inline std::vector<float> drumsWithChord(drum_patterns::Pattern const& pattern) {
  std::vector<float> mono = drum_patterns::generate(pattern).samples;
  double const chord[] = {220.0, 261.63, 329.63};
  for (size_t i = 0; i < mono.size(); ++i) {
    double t = double(i) / drum_patterns::RATE;
    double v = 0.0;
    for (double f : chord) v += std::sin(2.0 * std::numbers::pi * f * t);
    mono[i] += float(0.06 * v);
  }
  return mono;
}

// A sample of full scale 1.0 as the 16-bit value an encoder or decoder holds.
inline int16_t pcm16(float v) { return int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

// Writes `repeats` copies of `mono` as a 44.1 kHz stereo MP3. False when the LAME library is
// missing or a write fails.
inline bool writeMp3(std::string const& path, std::vector<float> const& mono, int repeats = 1, int kbps = 192) {
  QVEncoderLame lame(0);
  if (!lame.isOk()) return false;
  lame.setBitrate(kbps);
  QVCodecBase::OpenStruct request;
  request.path = QVString::fromUtf8(path);
  request.forWriting = true;
  request.format = {drum_patterns::RATE, 2, 16, 16, 0, 0};
  if (!lame.open(&request)) return false;
  constexpr int kBlock = QVEncoderLame::kBlockFrames;
  std::vector<int16_t> pcm(size_t(kBlock) * 2);
  bool ok = true;
  for (int r = 0; r < repeats && ok; ++r) {
    for (size_t at = 0; at < mono.size() && ok; at += kBlock) {
      int n = int(std::min<size_t>(kBlock, mono.size() - at));
      for (int i = 0; i < n; ++i) {
        pcm[size_t(i) * 2] = pcm[size_t(i) * 2 + 1] = pcm16(mono[at + size_t(i)]);
      }
      ok = lame.putSamples(reinterpret_cast<char const*>(pcm.data()), n) == n;
    }
  }
  lame.close();
  return ok;
}

}  // namespace drum_mp3
