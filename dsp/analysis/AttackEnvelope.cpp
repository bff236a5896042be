#include "dsp/analysis/AttackEnvelope.h"

#include "dsp/AnalysisKernels.h"
#include "dsp/analysis/LargestRise.h"
#include "platform/dsp/vector_clones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr int kBlockFrames = 44100;
constexpr size_t kFloatsPerHop = 2 * AttackEnvelope::PEAKS_PER_HOP + 1;
constexpr double kFramesPerMs = 44.1;
// The held peak envelope covers the last 10 ms; a rise may start up to 200 ms before its top.
constexpr int kHoldPeaks = 18;
constexpr double kLongestRiseMs = 200.0;

// The largest magnitude of the first difference of `count` samples, `before` preceding them.
[[gnu::noinline]] float highPeakOf(const float* __restrict x, int count, float before) {
  constexpr int kLanes = 8;
  float lanes[kLanes] = {};
  float peak = count > 0 ? std::fabs(x[0] - before) : 0.0f;
  int i = 1;
  for (; i + kLanes <= count; i += kLanes)
    for (int l = 0; l < kLanes; ++l) lanes[l] = std::max(lanes[l], std::fabs(x[i + l] - x[i + l - 1]));
  for (float l : lanes) peak = std::max(peak, l);
  for (; i < count; ++i) peak = std::max(peak, std::fabs(x[i] - x[i - 1]));
  return peak;
}

typedef float Lanes8 __attribute__((vector_size(32)));
typedef int Bits8 __attribute__((vector_size(32)));

// maxAbs and highPeakOf of `count` whole runs of FRAMES_PER_PEAK samples, `before` preceding the
// first. A run past the first is three vectors of samples and one sample more, each vector
// beside the one a sample earlier for the differences: the largest of a set is the same in any
// order, so the lanes find what one scan would.
VM_VECTOR_CLONES void wholePeaks(const float* __restrict x, int count, float before, float* __restrict peaks,
                                 float* __restrict highPeaks) {
  constexpr int kRun = AttackEnvelope::FRAMES_PER_PEAK;
  static_assert(kRun == 3 * 8 + 1, "a run is three vectors and one sample");
  for (int p = 0; p < count; ++p) {
    const float* run = x + p * kRun;
    if (p == 0) {
      float peak = std::fabs(run[0]);
      float high = std::fabs(run[0] - before);
      for (int i = 1; i < kRun; ++i) {
        peak = std::max(peak, std::fabs(run[i]));
        high = std::max(high, std::fabs(run[i] - run[i - 1]));
      }
      peaks[p] = peak;
      highPeaks[p] = high;
      continue;
    }
    Lanes8 peak = {}, high = {};
    for (int v = 0; v < 3; ++v) {
      Lanes8 now, earlier;
      std::memcpy(&now, run + 8 * v, sizeof now);
      std::memcpy(&earlier, run + 8 * v - 1, sizeof earlier);
      Lanes8 const difference = now - earlier;
      // Magnitudes by clearing the sign bits, as fabs does.
      Bits8 nowBits, differenceBits;
      std::memcpy(&nowBits, &now, sizeof nowBits);
      std::memcpy(&differenceBits, &difference, sizeof differenceBits);
      nowBits &= 0x7fffffff;
      differenceBits &= 0x7fffffff;
      Lanes8 magnitude, rise;
      std::memcpy(&magnitude, &nowBits, sizeof magnitude);
      std::memcpy(&rise, &differenceBits, sizeof rise);
      peak = v == 0 ? magnitude : (magnitude > peak ? magnitude : peak);
      high = v == 0 ? rise : (rise > high ? rise : high);
    }
    float peakLanes[8], highLanes[8];
    std::memcpy(peakLanes, &peak, sizeof peakLanes);
    std::memcpy(highLanes, &high, sizeof highLanes);
    float largest = std::fabs(run[kRun - 1]), largestHigh = std::fabs(run[kRun - 1] - run[kRun - 2]);
    for (int l = 0; l < 8; ++l) {
      largest = std::max(largest, peakLanes[l]);
      largestHigh = std::max(largestHigh, highLanes[l]);
    }
    peaks[p] = largest;
    highPeaks[p] = largestHigh;
  }
}

[[gnu::noinline]] float meanSquareOf(const float* __restrict x, int count) {
  constexpr int kLanes = 8;
  float lanes[kLanes] = {};
  int i = 0;
  for (; i + kLanes <= count; i += kLanes)
    for (int l = 0; l < kLanes; ++l) lanes[l] += x[i + l] * x[i + l];
  float sum = 0.0f;
  for (float l : lanes) sum += l;
  for (; i < count; ++i) sum += x[i] * x[i];
  return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

// Linear interpolation of v between the centres of its cells of `width` frames; 0 outside.
template <typename T>
double between(const std::vector<T>& v, double frame, double width) {
  double const x = (frame - width / 2.0) / width;
  auto const i = static_cast<long>(std::floor(x));
  if (i < 0 || i + 1 >= static_cast<long>(v.size())) return 0.0;
  double const f = x - static_cast<double>(i);
  return static_cast<double>(v[static_cast<size_t>(i)]) * (1.0 - f) + static_cast<double>(v[static_cast<size_t>(i) + 1]) * f;
}

// `between` of the frames origin + firstOffset + i x step for i < count, added to sums[i]:
// without a branch, so that it runs in vector lanes. Built into each of its callers' clones
// (a call would leave it in the plain build), with 32-bit cells: the vector units convert
// doubles to 32-bit integers only. A position is first held within a cell of either end, which
// changes no cell inside the envelope (size is below 2^31) and keeps every conversion in range.
template <typename T>
[[gnu::always_inline]] inline void addBetween(const T* __restrict v, long size, double width, double origin,
                                              double firstOffset, double step, int count, double* __restrict sums) {
  if (size < 2) return;
  // A product rather than a quotient a point: the division would cost more than everything else
  // the point takes, and the reciprocal moves a position by at most a rounding step.
  double const perFrame = 1.0 / width;
  double const lowest = -2.0, highest = static_cast<double>(size) + 1.0;
  int const last = static_cast<int>(size) - 1;
  for (int i = 0; i < count; ++i) {
    double const x = (origin + (firstOffset + i * step) - width / 2.0) * perFrame;
    double const below = std::floor(x);
    int const cell = static_cast<int>(std::min(std::max(below, lowest), highest));
    bool const inside = cell >= 0 && cell < last;
    int const at = inside ? cell : 0;
    double const f = x - below;
    double const value = static_cast<double>(v[at]) * (1.0 - f) + static_cast<double>(v[at + 1]) * f;
    sums[i] += inside ? value : 0.0;
  }
}

VM_VECTOR_CLONES void addBetweenFloats(const float* v, long size, double width, double origin, double firstOffset,
                                       double step, int count, double* sums) {
  addBetween(v, size, width, origin, firstOffset, step, count, sums);
}

VM_VECTOR_CLONES void addBetweenDoubles(const double* v, long size, double width, double origin, double firstOffset,
                                        double step, int count, double* sums) {
  addBetween(v, size, width, origin, firstOffset, step, count, sums);
}

// Where `level` is crossed upwards for the last time before `peak`, in fractional indices of v.
double lastCrossing(const std::vector<float>& v, int floor, int peak, double level) {
  for (int s = peak - 1; s >= floor; --s) {
    float const a = v[static_cast<size_t>(s)], b = v[static_cast<size_t>(s) + 1];
    if (a < level && b >= level) return s + (level - a) / (b - a);
  }
  return floor;
}

// The held envelope at peaks first..last: the largest of the last kHoldPeaks peaks (those before
// the track count as silence), into out[0..last - first]. By blocks of kHoldPeaks, each window
// is the tail of one block and the head of the next: three passes instead of one per window.
void heldPeaks(const float* peaks, long first, long last, float* out) {
  long const base = first - kHoldPeaks + 1;
  auto const n = static_cast<size_t>(last - base + 1);
  std::vector<float> head(n), tail(n);
  auto peakAt = [&](size_t j) {
    long const k = base + static_cast<long>(j);
    return k >= 0 ? peaks[k] : 0.0f;
  };
  for (size_t j = 0; j < n; ++j) head[j] = j % kHoldPeaks == 0 ? peakAt(j) : std::max(head[j - 1], peakAt(j));
  for (size_t j = n; j-- > 0;)
    tail[j] = j + 1 == n || (j + 1) % kHoldPeaks == 0 ? peakAt(j) : std::max(tail[j + 1], peakAt(j));
  for (long s = first; s <= last; ++s) {
    auto const end = static_cast<size_t>(s - base), start = end + 1 - kHoldPeaks;
    out[s - first] = std::max(0.0f, std::max(tail[start], head[end]));
  }
}

Attack attackIn(const std::vector<float>& peaks, double frame, double reachFrames) {
  Attack attack;
  auto const count = static_cast<long>(peaks.size());
  long const lo = std::max(0L, static_cast<long>(std::floor((frame - reachFrames) / AttackEnvelope::FRAMES_PER_PEAK)));
  long const hi = std::min(count - 2, static_cast<long>(std::ceil((frame + reachFrames) / AttackEnvelope::FRAMES_PER_PEAK)));
  if (lo > hi) return attack;
  // The held envelope from `from` to `hi`; before the track's first frame there was silence, so
  // a beat on that frame rises too.
  long const from = std::max(-1L, lo - static_cast<long>(kLongestRiseMs * kFramesPerMs / AttackEnvelope::FRAMES_PER_PEAK));
  std::vector<float> held(static_cast<size_t>(hi - from + 1), 0.0f);
  long const first = std::max(0L, from);
  heldPeaks(peaks.data(), first, hi, held.data() + (first - from));
  // The largest rise to a top within reach, from the lowest point since the envelope last
  // stood higher than that top.
  Rise const rise = largestRise(held.data(), static_cast<int>(lo - from), static_cast<int>(hi - from));
  if (rise.top < 0) return attack;
  int const peak = rise.top, floor = rise.floor;
  double const bottom = held[static_cast<size_t>(floor)], top = held[static_cast<size_t>(peak)];
  double const at20 = lastCrossing(held, floor, peak, bottom + 0.2 * (top - bottom));
  double const at80 = lastCrossing(held, floor, peak, bottom + 0.8 * (top - bottom));
  // Each held value is reached by the end of its 25 frames.
  double const start = at20 - (at80 - at20) / 3.0;
  attack.frame = (static_cast<double>(from) + start + 1.0) * AttackEnvelope::FRAMES_PER_PEAK;
  attack.riseMs = (at80 - at20) * AttackEnvelope::FRAMES_PER_PEAK / kFramesPerMs;
  attack.ratio = bottom > 0.0 ? top / bottom : std::numeric_limits<double>::infinity();
  attack.rise = top - bottom;
  attack.found = true;
  return attack;
}

}  // namespace

void AttackEnvelope::reset(int totalFrames) {
  blocks_.clear();
  keptHops_ = 0;
  int const blocks = totalFrames > MAX_TRACK_FRAMES ? 0 : std::max(totalFrames, 0) / kBlockFrames + 2;
  size_t const hops = static_cast<size_t>(blocks) * (kBlockFrames / FRAMES_PER_HOP);
  capacityHops_ = hops;
  blocks_.reserve(static_cast<size_t>(blocks));
  if (hops > reservedHops_) {
    kept_.reset(new float[hops * kFloatsPerHop]);  // left unwritten until a block comes
    reservedHops_ = hops;
  }
  lastSample_ = 0.0f;
  peaks_.clear();
  highPeaks_.clear();
  boxedEnergies_.clear();
}

void AttackEnvelope::addBlock(const float* mono, int frames, const float* key) {
  if (!mono || !key || frames <= 0) return;
  int const hops = (frames + FRAMES_PER_HOP - 1) / FRAMES_PER_HOP;
  if (blocks_.size() == blocks_.capacity() || keptHops_ + static_cast<size_t>(hops) > capacityHops_) return;
  float* peaks = kept_.get() + keptHops_ * kFloatsPerHop;
  float* highPeaks = peaks + static_cast<size_t>(hops) * PEAKS_PER_HOP;
  float* energies = highPeaks + static_cast<size_t>(hops) * PEAKS_PER_HOP;
  // A block that does not follow the one before it starts its highs from its own first sample.
  float before = mono[0];
  if (!blocks_.empty() && blocks_.back().key + blocks_.back().hops == key) before = lastSample_;
  int p = frames / FRAMES_PER_PEAK;
  wholePeaks(mono, p, before, peaks, highPeaks);
  if (int const at = p * FRAMES_PER_PEAK; at < frames) {
    peaks[p] = maxAbs(mono + at, frames - at);
    highPeaks[p] = highPeakOf(mono + at, frames - at, at > 0 ? mono[at - 1] : before);
    ++p;
  }
  // The peaks of a partial last hop past the block's end: silence, not what an earlier track
  // left in the storage.
  std::fill(peaks + p, peaks + static_cast<ptrdiff_t>(hops) * PEAKS_PER_HOP, 0.0f);
  std::fill(highPeaks + p, highPeaks + static_cast<ptrdiff_t>(hops) * PEAKS_PER_HOP, 0.0f);
  lastSample_ = mono[frames - 1];
  for (int h = 0; h < hops; ++h) {
    int const at = h * FRAMES_PER_HOP;
    energies[h] = meanSquareOf(mono + at, std::min(FRAMES_PER_HOP, frames - at));
  }
  blocks_.push_back({key, hops, keptHops_});
  keptHops_ += static_cast<size_t>(hops);
}

void AttackEnvelope::gather(const float* base, int count) {
  auto const hops = static_cast<size_t>(std::max(count, 0));
  peaks_.assign(hops * PEAKS_PER_HOP, 0.0f);
  highPeaks_.assign(hops * PEAKS_PER_HOP, 0.0f);
  // Kept from track to track with the rest: fresh arrays this size would be fresh pages.
  energies_.assign(hops, 0.0f);
  for (const Block& b : blocks_) {
    // Keys outside the caller's array belong to no hop of this analysis (compared as addresses:
    // they need not point into the same array).
    auto const key = reinterpret_cast<uintptr_t>(b.key), start = reinterpret_cast<uintptr_t>(base);
    if (!base || key < start || (key - start) % sizeof(float) != 0) continue;
    size_t const first = (key - start) / sizeof(float);
    if (first >= hops) continue;
    size_t const n = std::min(static_cast<size_t>(b.hops), hops - first);
    const float* peaks = kept_.get() + b.at * kFloatsPerHop;
    const float* highPeaks = peaks + static_cast<size_t>(b.hops) * PEAKS_PER_HOP;
    const float* blockEnergies = highPeaks + static_cast<size_t>(b.hops) * PEAKS_PER_HOP;
    std::copy_n(blockEnergies, n, energies_.begin() + static_cast<long>(first));
    std::copy_n(peaks, n * PEAKS_PER_HOP, peaks_.begin() + static_cast<long>(first * PEAKS_PER_HOP));
    std::copy_n(highPeaks, n * PEAKS_PER_HOP, highPeaks_.begin() + static_cast<long>(first * PEAKS_PER_HOP));
  }
  prefix_.resize(hops + 1);
  prefix_[0] = 0.0;
  for (size_t h = 0; h < hops; ++h) prefix_[h + 1] = prefix_[h] + energies_[h];
  boxedEnergies_.resize(hops);
  for (size_t h = 0; h < hops; ++h) {
    size_t const lo = h >= BOX_HOPS ? h - BOX_HOPS : 0, hi = std::min(hops, h + BOX_HOPS + 1);
    boxedEnergies_[h] = (prefix_[hi] - prefix_[lo]) / static_cast<double>(hi - lo);
  }
}

double AttackEnvelope::peakAt(double frame) const { return between(peaks_, frame, FRAMES_PER_PEAK); }

double AttackEnvelope::boxedEnergyAt(double frame) const { return between(boxedEnergies_, frame, FRAMES_PER_HOP); }

void AttackEnvelope::addPeaks(double origin, double firstOffset, double step, int count, double* sums) const {
  addBetweenFloats(peaks_.data(), static_cast<long>(peaks_.size()), FRAMES_PER_PEAK, origin, firstOffset, step, count,
                   sums);
}

void AttackEnvelope::addBoxedEnergies(double origin, double firstOffset, double step, int count, double* sums) const {
  addBetweenDoubles(boxedEnergies_.data(), static_cast<long>(boxedEnergies_.size()), FRAMES_PER_HOP, origin, firstOffset,
                    step, count, sums);
}


Attack AttackEnvelope::sharpAttackNear(double frame, double reachFrames, double sharpRiseMs, double sharpRatio) const {
  Attack const whole = attackIn(peaks_, frame, reachFrames);
  if (whole.found && whole.riseMs <= sharpRiseMs && whole.ratio >= sharpRatio) return whole;
  Attack highs = attackIn(highPeaks_, frame, reachFrames);
  if (!highs.found || highs.riseMs > sharpRiseMs || highs.ratio < sharpRatio) return whole;
  highs.inHighs = true;
  return highs;
}
