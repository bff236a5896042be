#include "dsp/PolyphaseResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "dsp/base/RingPrefetch.h"
#include "platform/dsp/vector_clones.h"

namespace {

constexpr int kLanes = 8;
using Lanes = float __attribute__((vector_size(4 * kLanes)));

// Zeroth-order modified Bessel function of the first kind, by its series: the Kaiser window.
double besselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 64; ++k) {
    double const half = x / (2.0 * k);
    term *= half * half;
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x); }

Lanes load(float const* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Lane by lane, in order: both forms below add their lanes up this way.
float sumLanes(Lanes sum) {
  float total = 0.0f;
  for (int lane = 0; lane < kLanes; ++lane) total += sum[lane];
  return total;
}

using LaneIndices = int __attribute__((vector_size(4 * kLanes)));

// A stored phase's coefficients, eight from k on.
struct StoredRow {
  float const* row;
  Lanes at(int k) const { return load(row + k); }
};

// A phase stored as its mirror image (see PolyphaseResampler::keepRows): coefficient k is the
// stored row's taps - 1 - k, so eight from k on are the stored eight that end there, in
// reverse order. The lanes hold the same values as a stored row would.
struct MirroredRow {
  float const* row;
  int taps;
  Lanes at(int k) const {
    return __builtin_shuffle(load(row + taps - kLanes - k), LaneIndices{7, 6, 5, 4, 3, 2, 1, 0});
  }
};

// One output sample: a phase's coefficients against the history under them. Two sums of eight
// lanes each, so that consecutive multiply-adds do not wait on each other.
template <typename Row>
[[gnu::always_inline]] inline float dotOf(Row coefficients, float const* history, int taps) {
  Lanes even{}, odd{};
  int k = 0;
  for (; k + 2 * kLanes <= taps; k += 2 * kLanes) {
    even += coefficients.at(k) * load(history + k);
    odd += coefficients.at(k + kLanes) * load(history + k + kLanes);
  }
  for (; k < taps; k += kLanes) even += coefficients.at(k) * load(history + k);
  return sumLanes(even + odd);
}

// The two channels of a stereo frame at once: the same sums as `dotOf` for each, with the
// coefficients loaded once and the two channels' additions overlapping.
template <typename Row>
[[gnu::always_inline]] inline void dotPairOf(Row coefficients, float const* left, float const* right, int taps,
                                             float* out) {
  Lanes evenL{}, oddL{}, evenR{}, oddR{};
  int k = 0;
  for (; k + 2 * kLanes <= taps; k += 2 * kLanes) {
    Lanes const even = coefficients.at(k), odd = coefficients.at(k + kLanes);
    evenL += even * load(left + k);
    oddL += odd * load(left + k + kLanes);
    evenR += even * load(right + k);
    oddR += odd * load(right + k + kLanes);
  }
  for (; k < taps; k += kLanes) {
    Lanes const c = coefficients.at(k);
    evenL += c * load(left + k);
    evenR += c * load(right + k);
  }
  out[0] = sumLanes(evenL + oddL);
  out[1] = sumLanes(evenR + oddR);
}

VM_VECTOR_CLONES float dot(float const* row, bool mirrored, float const* history, int taps) {
  return mirrored ? dotOf(MirroredRow{row, taps}, history, taps) : dotOf(StoredRow{row}, history, taps);
}

VM_VECTOR_CLONES void dotPair(float const* row, bool mirrored, float const* left, float const* right, int taps,
                              float* out) {
  if (mirrored)
    dotPairOf(MirroredRow{row, taps}, left, right, taps, out);
  else
    dotPairOf(StoredRow{row}, left, right, taps, out);
}

}  // namespace

bool PolyphaseResampler::rationalFor(double ratio, int& up, int& down) {
  if (!(ratio > 0.0) || !std::isfinite(ratio)) return false;
  for (int d = 1; d <= kMostPhases; ++d) {
    double const u = ratio * d;
    long const whole = std::lround(u);
    if (whole < 1 || whole > kMostPhases) continue;
    if (std::fabs(u - double(whole)) <= 1e-9 * u) {
      int const common = std::gcd(int(whole), d);
      up = int(whole) / common;
      down = d / common;
      return true;
    }
  }
  return false;
}

bool PolyphaseResampler::configure(int up, int down, int channels, int maxInputFrames, Design d) {
  up_ = 0;
  if (up < 1 || down < 1 || up > kMostPhases || down > kMostPhases) return false;
  int const common = std::gcd(up, down);
  up_ = up / common;
  down_ = down / common;
  channels_ = std::max(1, channels);
  design(d);
  // What a pull leaves (less than a filter and a step), then the largest push.
  capacity_ = taps_ + down_ / up_ + 2 + std::max(1, maxInputFrames);
  history_.assign(static_cast<size_t>(capacity_) * channels_, 0.0f);
  reset();
  return true;
}

// A Kaiser-windowed sinc whose pass band ends at passBand of the lower Nyquist frequency and
// whose stop band begins at that frequency, laid out as up_ phases of taps_ coefficients: phase
// p's coefficient k weighs the history frame k of a window that starts taps_/2 - 1 frames
// before the output's input time. Each phase sums to one, so that no phase colours the level.
void PolyphaseResampler::design(Design d) {
  double const scale = std::min(1.0, double(up_) / double(down_));  // lower Nyquist, in input cycles
  double const stop = 0.5 * scale;
  double const pass = std::clamp(d.passBand, 0.5, 0.99) * stop;
  double const cutoff = 0.5 * (pass + stop);
  double const attenuation = std::max(40.0, d.stopDecibels);
  double const width = stop - pass;
  int const length = static_cast<int>(std::ceil((attenuation - 7.95) / (14.36 * width))) + 1;
  taps_ = (length + kLanes - 1) / kLanes * kLanes;
  double const beta = 0.1102 * (attenuation - 8.7);
  double const half = 0.5 * taps_;
  double const windowNorm = besselI0(beta);
  std::vector<float> phases(static_cast<size_t>(up_) * taps_, 0.0f);
  std::vector<double> row(static_cast<size_t>(taps_));
  for (int p = 0; p < up_; ++p) {
    double sum = 0.0;
    for (int k = 0; k < taps_; ++k) {
      double const t = double(p) / up_ + (half - 1.0) - k;  // input frames from the output
      double const edge = t / half;
      double const window = std::fabs(edge) >= 1.0 ? 0.0 : besselI0(beta * std::sqrt(1.0 - edge * edge)) / windowNorm;
      row[size_t(k)] = 2.0 * cutoff * sinc(2.0 * cutoff * t) * window;
      sum += row[size_t(k)];
    }
    for (int k = 0; k < taps_; ++k) phases[size_t(p) * taps_ + k] = static_cast<float>(row[size_t(k)] / sum);
  }
  keepRows(phases);
}

// Phase up_ - p lies as far after an input frame as phase p lies before one: its row is p's,
// back to front, to the bit (the window and the sinc are even, and the sums come out alike).
// Only phases 0 to up_ / 2 are kept then, and the others read their mirror image: half the
// rows to bring into the cache for every block. Should rounding ever break the symmetry, every
// row is kept.
void PolyphaseResampler::keepRows(std::vector<float> const& phases) {
  auto coefficient = [&](int p, int k) { return phases.data() + static_cast<size_t>(p) * taps_ + k; };
  mirrored_ = true;
  for (int p = 1; p < up_ && mirrored_; ++p)
    for (int k = 0; k < taps_ && mirrored_; ++k)
      mirrored_ = std::memcmp(coefficient(p, k), coefficient(up_ - p, taps_ - 1 - k), sizeof(float)) == 0;
  int const rows = mirrored_ ? up_ / 2 + 1 : up_;
  phases_.assign(phases.begin(), phases.begin() + static_cast<std::ptrdiff_t>(rows) * taps_);
}

float const* PolyphaseResampler::rowOf(int phase, bool& mirrored) const {
  mirrored = mirrored_ && phase > up_ / 2;
  return phases_.data() + static_cast<size_t>(mirrored ? up_ - phase : phase) * taps_;
}

void PolyphaseResampler::reset() {
  std::fill(history_.begin(), history_.end(), 0.0f);
  // A whole filter of silence but one frame: the first input frame brings out the first output.
  have_ = taps_ - 1;
  start_ = 0;
  phase_ = 0;
}

int PolyphaseResampler::push(float const* in, int frames) {
  if (up_ == 0 || frames <= 0) return 0;
  if (start_ > 0) {  // frames before the next output's filter are never read again
    int const kept = have_ - start_;
    for (int c = 0; c < channels_; ++c) {
      float* h = history_.data() + static_cast<size_t>(c) * capacity_;
      std::memmove(h, h + start_, sizeof(float) * static_cast<size_t>(kept));
    }
    have_ = kept;
    start_ = 0;
  }
  int const taken = std::min(frames, capacity_ - have_);
  for (int c = 0; c < channels_; ++c) {
    float* h = history_.data() + static_cast<size_t>(c) * capacity_ + have_;
    for (int i = 0; i < taken; ++i) h[i] = in[static_cast<size_t>(i) * channels_ + c];
  }
  have_ += taken;
  return taken;
}

// A block's outputs step through the phases out of order (by down_ modulo up_), so the
// processor cannot foresee which row comes next, and the rows (twice the level-one cache at
// 44100 to 48000 Hz) have left the caches between blocks: every output waited on its
// coefficients, most of the converter's time. Each output asks for the row kRowsAhead outputs
// on, which arrives while the outputs before it run.
void PolyphaseResampler::prefetchRow(int phase) const {
  bool mirrored = false;
  ring_prefetch::forReading(rowOf(phase, mirrored), taps_);
}

int PolyphaseResampler::pull(float* out, int maxFrames) {
  if (up_ == 0) return 0;
  constexpr int kRowsAhead = 4;
  int ahead = phase_;
  for (int i = 0; i < kRowsAhead; ++i) {
    prefetchRow(ahead);
    ahead = (ahead + down_) % up_;
  }
  int made = 0;
  while (made < maxFrames && start_ + taps_ <= have_) {
    prefetchRow(ahead);
    ahead = (ahead + down_) % up_;
    bool mirrored = false;
    float const* row = rowOf(phase_, mirrored);
    float const* history = history_.data() + start_;
    float* frame = out + static_cast<size_t>(made) * channels_;
    if (channels_ == 2)
      dotPair(row, mirrored, history, history + capacity_, taps_, frame);
    else
      for (int c = 0; c < channels_; ++c)
        frame[c] = dot(row, mirrored, history + static_cast<size_t>(c) * capacity_, taps_);
    ++made;
    phase_ += down_;
    start_ += phase_ / up_;
    phase_ %= up_;
  }
  return made;
}
