/*
 * Computes the medium as a function of sample position, so it can be read at fractional spots and
 * in either direction. The right channel finds the half-wave a position falls in and scales the
 * sine by that half-wave's loudness. For each output frame the player reads both channels at its
 * position, applies the gain, adds noise and then moves on by the current speed.
 */
#include "tests/support/SimpleTimecodeSignal.h"

#include <bitset>
#include <cmath>
#include <numbers>

namespace simpletimecode {

namespace {

constexpr double kRate = 44100.0;
constexpr double kLevelStepSeconds = 1.5;
constexpr float kLevelStepsDb[4] = {0.0f, -12.0f, -6.0f, -24.0f};

// Rounds down where plain division rounds towards zero, so half-wave -1 is number 319 of frame -1
// and not part of frame 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

bool isLoudHalfWave(int64_t h) {
  int64_t const p = floorDiv(h, kHalfWavesPerFrame);
  int64_t const q = h - p * kHalfWavesPerFrame;
  if (q == 0 || q == 3) return true;
  if (q < 4 || q >= kFrameHalfWaves || q % 2 != 0) return false;
  int const bit = static_cast<int>(q - 4) / 2;
  // Keeps the low 13 bits, so frame 8192 encodes 0 again and frame -1 encodes 8191.
  unsigned const position = static_cast<unsigned>(p) & ((1u << kPositionBits) - 1);
  if (bit < kPositionBits) return (position >> bit) & 1u;
  return std::bitset<kPositionBits>(position).count() % 2 == 1;
}

float leftAt(double x) {
  return kCarrierPeak * static_cast<float>(std::sin(2.0 * std::numbers::pi * x / kPeriodSamples));
}

float rightAt(double x) {
  double const shifted = x - kRightLagSamples;
  auto const h = static_cast<int64_t>(std::floor(shifted / kHalfWaveSamples));
  float const share = isLoudHalfWave(h) ? 1.0f : kQuietShare;
  return share * kCarrierPeak * static_cast<float>(std::sin(2.0 * std::numbers::pi * shifted / kPeriodSamples));
}

double frameStart(int p) { return static_cast<double>(p) * kFrameSamples + kRightLagSamples; }

int framesWithin(double a, double b) {
  if (a > b) std::swap(a, b);
  int count = 0;
  for (int p = frameAt(a); p <= frameAt(b) + 1; ++p) {
    // One half-wave of margin on both sides: frame 0 starts at 7 and counts only if [a, b] covers
    // -7 to 469.
    double const first = frameStart(p) - kHalfWaveSamples;
    double const last = frameStart(p) + (kFrameHalfWaves + 1) * kHalfWaveSamples;
    if (first >= a && last <= b) ++count;
  }
  return count;
}

int frameAt(double x) { return static_cast<int>(std::floor((x - kRightLagSamples) / kFrameSamples)); }

Player::Player(Playing const& playing, double startSample, uint32_t seed)
    : playing_(playing), x_(startSample), rng_(seed) {
  if (playing_.noiseDbDown > 0.0)
    noiseRms_ = static_cast<float>(kCarrierPeak / std::sqrt(2.0) * std::pow(10.0, -playing_.noiseDbDown / 20.0));
}

double Player::speedAt(long n) const {
  if (playing_.silent) return 0.0;
  double const t = static_cast<double>(n) / kRate;
  return playing_.speed * (1.0 + playing_.wowDepth * std::sin(2.0 * std::numbers::pi * playing_.wowHz * t));
}

float Player::gainAt(long n) const {
  if (!playing_.levelSteps) return 1.0f;
  auto const step = static_cast<long>(static_cast<double>(n) / (kLevelStepSeconds * kRate));
  return std::pow(10.0f, kLevelStepsDb[step % 4] / 20.0f);
}

void Player::render(float* stereo, int frames) {
  double const startX = x_;
  for (int k = 0; k < frames; ++k, ++rendered_) {
    float left = 0.0f, right = 0.0f;
    if (!playing_.silent) {
      float const gain = gainAt(rendered_);
      left = gain * leftAt(x_);
      right = gain * rightAt(x_);
      // Added after the gain, so the noise keeps its level while the signal steps down.
      if (noiseRms_ > 0.0f) {
        left += noiseRms_ * noise_(rng_);
        right += noiseRms_ * noise_(rng_);
      }
    }
    stereo[2 * k] = left;
    stereo[2 * k + 1] = right;
    // Speed follows the count of rendered samples, not the medium position, so wow carries on
    // smoothly from block to block.
    x_ += speedAt(rendered_);
  }
  lastBlockSpeed_ = frames > 0 ? (x_ - startX) / frames : 0.0;
}

}  // namespace simpletimecode
