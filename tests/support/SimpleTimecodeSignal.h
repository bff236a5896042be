// Our own simple timecode signal, for the decoder's tests and benchmark. The medium is laid
// out in samples at normal speed: the left channel is a sine of 28 samples per period; the
// right channel is the same sine a quarter period (7 samples) later, whose half-waves have
// amplitude 1 (loud) or kQuietShare (quiet). Every kFrameSamples (4480) the right channel
// starts a frame of 32 half-waves: loud +, quiet -, quiet +, loud - (the sync), then 28
// half-waves whose positive ones carry position bits 0 to 12 and an odd parity bit (loud = 1)
// and whose negative ones are quiet; the remaining 288 half-waves up to the next frame are
// quiet carrier. Frame p encodes position p (13 bits), so a decoded position times 4480 is
// the medium's sample position of the frame.
//
// A player moves through the medium at a speed (negative plays backwards, time reversed),
// optionally with wow, level steps and white noise, and renders interleaved stereo blocks.
#pragma once

#include <cstdint>
#include <random>

namespace simpletimecode {

constexpr int kFrameSamples = 4480;
constexpr int kPeriodSamples = 28;
constexpr int kHalfWaveSamples = kPeriodSamples / 2;
constexpr int kRightLagSamples = kPeriodSamples / 4;
constexpr int kHalfWavesPerFrame = kFrameSamples / kHalfWaveSamples;
constexpr int kFrameHalfWaves = 32;
constexpr int kPositionBits = 13;
// Quiet half-waves are 12 dB down: well under the decoder's half-of-the-peak threshold even
// with noise 20 dB below the carrier riding on them.
constexpr float kQuietShare = 0.25f;
constexpr float kCarrierPeak = 0.5f;

// Whether right-channel half-wave h (h = 0 starts at medium sample kRightLagSamples) is loud.
bool isLoudHalfWave(int64_t h);
// The medium's left and right values at medium sample x.
float leftAt(double x);
float rightAt(double x);
// The first medium sample of frame p's sync.
double frameStart(int p);
// Frames whose 32 half-waves, with a crossing either side, lie within medium samples [a, b].
int framesWithin(double a, double b);
// The frame a medium sample belongs to (the frame before it when x is in the gap after it).
int frameAt(double x);

struct Playing {
  double speed = 1.0;        // medium samples per output sample; negative plays backwards
  double noiseDbDown = 0.0;  // white noise this many dB below the carrier's RMS; 0: none
  double wowDepth = 0.0;     // speed x (1 + depth x sin(2 pi wowHz t))
  double wowHz = 0.0;
  bool levelSteps = false;   // the whole signal steps through 0, -12, -6 and -24 dB
  bool silent = false;       // renders zeros and stands still
};

class Player {
 public:
  Player(Playing const& playing, double startSample, uint32_t seed = 1);

  // Renders `frames` interleaved stereo frames and moves on through the medium.
  void render(float* stereo, int frames);

  double mediumSample() const { return x_; }
  // Mean playing speed over the last rendered block.
  double lastBlockSpeed() const { return lastBlockSpeed_; }

 private:
  double speedAt(long n) const;
  float gainAt(long n) const;

  Playing playing_;
  double x_;
  long rendered_ = 0;
  double lastBlockSpeed_ = 0.0;
  std::mt19937 rng_;
  std::normal_distribution<float> noise_;
  float noiseRms_ = 0.0f;
};

}  // namespace simpletimecode
