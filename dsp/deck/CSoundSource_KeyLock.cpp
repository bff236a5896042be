// The granular key lock (audio thread): the track plays at its own pitch while its tempo
// follows the speed. The source is read one frame per output frame; every 3528 frames (a
// grain) the read skips ahead (faster) or back (slower) by the frames the speed asks for,
// and the last 400 frames of each grain cross over to the new read point. The splice is
// moved by up to 151 frames to where the two reads correlate best, and the next grain pays
// the move back, so that on average the source advances at exactly the speed.
//
// The same grains shift the key: the source is then read at the shift's ratio (times the
// speed when the key lock is off) between frames, and the jumps make up the difference to
// the speed, so the pitch follows the ratio while the tempo follows the speed.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "dsp/deck/CSoundSource.h"

namespace {

constexpr int kCoarseReach = 148;  // multiples of 4 in -150 ... 150: 75 candidates
constexpr int kCoarseStep = 4;
constexpr int kFineReach = 3;      // 7 candidates around the best coarse one

// cos² and sin² of the crossover, worked out in double once, before any callback runs.
struct CrossfadeTable {
  std::array<float, CSoundSource::kGrainCrossfadeFrames> fadeOut{};
  std::array<float, CSoundSource::kGrainCrossfadeFrames> fadeIn{};
  CrossfadeTable() {
    for (int w = 0; w < CSoundSource::kGrainCrossfadeFrames; ++w) {
      double const phi = double(w) / CSoundSource::kGrainCrossfadeFrames * (std::numbers::pi / 2);
      double const c = std::cos(phi);
      double const s = std::sin(phi);
      fadeOut[size_t(w)] = float(c * c);
      fadeIn[size_t(w)] = float(s * s);
    }
  }
};
CrossfadeTable const kCrossfade;

int sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

double CSoundSource::AutoCorrelationInternal(int start, int frames, int lag) const {
  int const len = streaming_.length.load(std::memory_order_relaxed);
  if (frames < 1 || len < 1) return 0.0;
  if (lag < 0 ? (start + lag < 0 || start + frames >= len) : (start < 0 || start + frames + lag >= len)) return 0.0;
  int const lowest = std::min(start, start + lag);
  int const highest = std::max(start, start + lag) + frames - 1;
  int const lowIndex = lowest / kBlockFrames;
  int const highIndex = highest / kBlockFrames;
  TAudioBlock const* low = getBlock(lowIndex);
  TAudioBlock const* high = getBlock(highIndex);
  if (low == nullptr || high == nullptr) return 0.0;
  auto blockOf = [&](int frame) -> TAudioBlock const* {
    int const index = frame / kBlockFrames;
    return index == lowIndex ? low : (index == highIndex ? high : getBlock(index));
  };
  // Run by run of frames that lie in one block on both sides, so that the inner loop only
  // multiplies and adds; the sum takes the same terms in the same order as frame by frame.
  double sum = 0.0;
  int const end = start + frames;
  for (int k = start; k < end;) {
    int const i = k % kBlockFrames;
    int const j = (k + lag) % kBlockFrames;
    int const run = std::min({end - k, kBlockFrames - i, kBlockFrames - j});
    TAudioBlock const* a = blockOf(k);
    TAudioBlock const* b = blockOf(k + lag);
    k += run;
    if (a == nullptr || b == nullptr) continue;
    short const* x = a->samples + 2 * i;
    short const* y = b->samples + 2 * j;
    for (int n = 0; n < 2 * run; n += 2) {
      float const pair = float(x[n]) * kSampleToFloat * (float(y[n]) * kSampleToFloat) +
                         float(x[n + 1]) * kSampleToFloat * (float(y[n + 1]) * kSampleToFloat);
      sum += pair;
    }
  }
  return sum;
}

bool CSoundSource::readSpliceStretch(int start, int lowestLag) {
  int const frames = SpliceSearch::kFrames;
  int const len = streaming_.length.load(std::memory_order_relaxed);
  int const yStart = start + lowestLag;
  // Every lag the stretch holds must be one the correlation takes whole.
  if (start < 0 || yStart < 0 || start + frames >= len || yStart + SpliceSearch::kYFrames >= len) return false;
  splice_.setLowestLag(lowestLag);
  auto read = [&](int from, int count, float* left, float* right) {
    for (int done = 0; done < count;) {
      int const frame = from + done;
      TAudioBlock const* block = getBlock(frame / kBlockFrames);
      if (block == nullptr) return false;
      int const i = frame % kBlockFrames;
      int const run = std::min(count - done, kBlockFrames - i);
      short const* samples = block->samples + 2 * i;
      for (int n = 0; n < run; ++n) {
        left[done + n] = float(samples[2 * n]) * kSampleToFloat;
        right[done + n] = float(samples[2 * n + 1]) * kSampleToFloat;
      }
      done += run;
    }
    return true;
  };
  return read(start, frames, splice_.x(0), splice_.x(1)) &&
         read(yStart, SpliceSearch::kYFrames, splice_.y(0), splice_.y(1));
}

int CSoundSource::bestSplice(int searchAt, int jump) {
  static_assert(SpliceSearch::kFrames == kGrainCrossfadeFrames);
  static_assert(SpliceSearch::kMaxLags >= 2 * (kCoarseReach + kFineReach) + 1);
  constexpr int kCoarse = 2 * kCoarseReach / kCoarseStep + 1;
  constexpr int kFine = 2 * kFineReach + 1;
  int const lowestLag = -kCoarseReach - kFineReach - jump;
  bool const whole = readSpliceStretch(searchAt, lowestLag);
  // The frame-by-frame correlation where the stretch is not all cached or runs off the track.
  auto correlate = [&](int const* lags, int count, double* out) {
    if (whole) {
      splice_.correlate(lags, count, out);
      return;
    }
    for (int i = 0; i < count; ++i) out[i] = AutoCorrelationInternal(searchAt, kGrainCrossfadeFrames, lags[i]);
  };

  int lags[kCoarse];
  double c[kCoarse];
  for (int k = 0; k < kCoarse; ++k) lags[k] = -kCoarseReach + k * kCoarseStep - jump;
  correlate(lags, kCoarse, c);
  double best = 0.0;
  int splice = 0;
  for (int k = 0; k < kCoarse; ++k) {
    if (c[k] > best) {
      best = c[k];
      splice = -kCoarseReach + k * kCoarseStep;
    }
  }
  int const coarse = splice;
  for (int k = 0; k < kFine; ++k) lags[k] = coarse - kFineReach + k - jump;
  correlate(lags, kFine, c);
  for (int k = 0; k < kFine; ++k) {
    if (c[k] > best) {
      best = c[k];
      splice = coarse - kFineReach + k;
    }
  }
  return splice;
}

void CSoundSource::advanceGrain(double& at, double currentSpeed, double readRate) {
  TDeckRender& g = render_;
  int const s = sign(currentSpeed);
  at += s * readRate;
  if (std::abs(++g.grainCounter) < kGrainFrames) return;

  // A grain boundary: the read that crossed over becomes the current one.
  at += s * g.grainJump;
  g.grainCounter = 0;
  g.grainSplice = 0;
  int const skip = int(std::lrint((std::fabs(currentSpeed) - readRate) * kGrainFrames));
  int const paidBack = g.grainCorrection;
  g.grainJump = skip - paidBack;
  int const lead = g.grainJump > 0 ? kGrainCrossfadeFrames : (g.grainJump < 0 ? -kGrainCrossfadeFrames : 0);
  int const searchAt = int(std::lrint(at)) + int(std::lrint((lead + kGrainFrames) * readRate));

  int const splice = bestSplice(searchAt, g.grainJump);
  g.grainSplice = splice;
  g.grainCorrection = -splice;
  g.grainJump = skip - splice - paidBack;
}

void CSoundSource::keyLockFrame(double at, int len, double currentSpeed, ReadMode mode, float& left, float& right) {
  TDeckRender const& g = render_;
  readAt(at, len, mode, left, right);
  int const window = g.grainCounter + kGrainCrossfadeFrames - kGrainFrames;
  if (window < 0 || g.grainJump == 0) return;
  float jumpedLeft = 0.0f;
  float jumpedRight = 0.0f;
  readAt(at + sign(currentSpeed) * g.grainJump, len, mode, jumpedLeft, jumpedRight);
  size_t const w = size_t(std::min(window, kGrainCrossfadeFrames - 1));
  left = left * kCrossfade.fadeOut[w] + jumpedLeft * kCrossfade.fadeIn[w];
  right = right * kCrossfade.fadeOut[w] + jumpedRight * kCrossfade.fadeIn[w];
}

int CSoundSource::keyLockRun(double& at, int len, int direction, float level, float* out, int frames,
                             float (&held)[2]) {
  TDeckRender& g = render_;
  if (g.grainCounter < 0) return 0;
  int const n = std::min(frames, kGrainFrames - 1 - g.grainCounter);
  double const step = direction;
  double const last = len - 1;
  double const jump = direction * g.grainJump;
  TAudioBlock const* block = nullptr;
  int blockFirst = 0;
  int k = 0;
  for (; k < n; ++k) {
    double const next = at + step;
    if (next > last || next < 0) break;
    at = next;
    int const counter = ++g.grainCounter;
    int const frame = int(next);  // not negative: the whole part
    if (block == nullptr || frame < blockFirst || frame >= blockFirst + kBlockFrames) {
      block = getBlock(frame / kBlockFrames);
      blockFirst = frame / kBlockFrames * kBlockFrames;
    }
    float left = 0.0f;
    float right = 0.0f;
    if (block != nullptr) {
      short const* sample = block->samples + 2 * (frame - blockFirst);
      left = float(sample[0]) * kSampleToFloat;
      right = float(sample[1]) * kSampleToFloat;
    }
    int const window = counter + kGrainCrossfadeFrames - kGrainFrames;
    if (window >= 0 && g.grainJump != 0) {
      float jumpedLeft = 0.0f;
      float jumpedRight = 0.0f;
      readFrame(wrapFrame(int(std::floor(next + jump)), len), jumpedLeft, jumpedRight);
      size_t const w = size_t(std::min(window, kGrainCrossfadeFrames - 1));
      left = left * kCrossfade.fadeOut[w] + jumpedLeft * kCrossfade.fadeIn[w];
      right = right * kCrossfade.fadeOut[w] + jumpedRight * kCrossfade.fadeIn[w];
    }
    out[2 * k] = left * level;
    out[2 * k + 1] = right * level;
  }
  if (k > 0) {
    held[0] = out[2 * k - 2];
    held[1] = out[2 * k - 1];
  }
  return k;
}
