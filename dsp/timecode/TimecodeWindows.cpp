/*
 * Computes the shared Hann windows once, whichever thread asks first, and derives modulator pairs
 * from the short one on each call.
 */
#include "dsp/timecode/TimecodeWindows.h"

#include <array>
#include <cmath>
#include <mutex>

namespace timecodewindows {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Windows {
  std::array<float, 128> short_{};
  std::array<float, 256> long_{};
};

const Windows& windows() {
  static Windows w;
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < 128; ++i) w.short_[i] = float((1.0 - std::cos(2.0 * kPi * i / 128.0)) / 2.0);
    for (int i = 0; i < 256; ++i) w.long_[i] = float((1.0 - std::cos(2.0 * kPi * i / 256.0)) / 2.0);
  });
  return w;
}

}  // namespace

const float* hann128() { return windows().short_.data(); }
const float* hann256() { return windows().long_.data(); }

// Bins of 64 and more wrap around: at whole samples bin 231 equals bin -25, so its cosine matches
// bin 25 and its sine is negated.
void modulatorPair(long bin, float* cosMod, float* sinMod) {
  const float* w = hann128();
  for (int i = 0; i < 128; ++i) {
    double angle = 2.0 * kPi * double(bin) * i / 128.0;
    cosMod[i] = float(std::cos(angle) * w[i] / 128.0);
    sinMod[i] = float(std::sin(angle) * w[i] / 128.0);
  }
}

}  // namespace timecodewindows
