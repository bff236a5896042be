// Measures for decoder tests: how far decoded audio is from what was generated or from another
// reading of the same file, and whether it is shifted in time.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/QVFFMpegAudio.h"
#include "common/QVLogging.h"
#include "tests/codecs/GeneratedAudio.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

// `frames` frames read sequentially in blocks of `block` frames, as interleaved 16-bit.
inline std::vector<int16_t> readSequentially(QVFFMpegAudio& audio, int channels, int frames, int block) {
  std::vector<int16_t> out(size_t(frames) * size_t(channels));
  for (int at = 0; at < frames; at += block) {
    int count = std::min(block, frames - at);
    audio.getSamples(reinterpret_cast<char*>(out.data() + size_t(at) * channels), count, -1);
  }
  return out;
}

// RMS of a − b over interleaved samples [from, from + count) of both, relative to the RMS of b.
inline double relativeRmsError(int16_t const* a, int16_t const* b, size_t count) {
  double diff = 0.0, ref = 0.0;
  for (size_t i = 0; i < count; ++i) {
    double d = double(a[i]) - double(b[i]);
    diff += d * d;
    ref += double(b[i]) * double(b[i]);
  }
  return ref > 0.0 ? std::sqrt(diff / ref) : std::sqrt(diff);
}

inline int maxAbsError(int16_t const* a, int16_t const* b, size_t count) {
  int worst = 0;
  for (size_t i = 0; i < count; ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

// The shift of `got` against `ref` (first channel, `frames` frames) within ±maxLag frames that
// correlates best; 0 when the two line up.
inline int bestLag(int16_t const* got, int16_t const* ref, int channels, int frames, int maxLag) {
  int best = 0;
  double bestScore = -1e300;
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    double score = 0.0;
    for (int f = maxLag; f < frames - maxLag; ++f) {
      score += double(got[size_t(f) * channels]) * double(ref[size_t(f + lag) * channels]);
    }
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

// The stereo a 5.1 source (front left, front right, centre, LFE, left and right surround)
// mixes down to: the standard matrix, centre and surrounds at -3 dB, no LFE, scaled so that
// full scale on every channel cannot clip.
inline double downmixed51(int side, double const (&channels)[6]) {
  double const k = std::sqrt(0.5);
  return (channels[side] + k * channels[2] + k * channels[4 + side]) / (1.0 + 2.0 * k);
}

// A test that writes generated audio files into its own temporary folder.
class GeneratedAudioTest : public ::testing::Test {
 protected:
  std::string make(std::string const& name, AudioFixture const& fixture) {
    std::string path = dir_.file(name);
    EXPECT_TRUE(writeAudioFixture(path, fixture)) << name;
    return path;
  }
  std::string make(std::string const& name, AudioFixture const& fixture, FixtureSignal const& signal) {
    std::string path = dir_.file(name);
    EXPECT_TRUE(writeAudioFixture(path, fixture, signal)) << name;
    return path;
  }
  TempDir dir_;
};
