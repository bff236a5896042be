#include "dsp/timecode/CVinylDecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "dsp/base/FastLog.h"
#include "dsp/timecode/CTimecodeFrameReader.h"
#include "dsp/timecode/CTimecodeToneFilter.h"

namespace {

constexpr int kNominalPeriod = 28;
constexpr float kSilenceDb = -36.0f;
// A crossing interval outside these shares of the mean half-period is irregular.
constexpr double kLongInterval = 1.35;
constexpr double kShortInterval = 0.65;
// A right half-wave is loud when its peak passes this share of the left carrier's peak.
constexpr float kLoudShare = 0.5f;
// Tone filter: low and high bands down, the carrier's band flat.
constexpr int kToneFilterCutDb = -16;

int signOf(float x) { return (x > 0.0f) - (x < 0.0f); }

// Sums over k of left[k] x right[k + lag] for two lags, in one pass: each sum is added up in
// the same order as alone, and the two chains of additions overlap.
void leftRightCrossCorrelations(float const* stereo, int frames, int const (&lag)[2], double (&sum)[2]) {
  sum[0] = sum[1] = 0.0;
  int const shorter = std::min(frames - lag[0], frames - lag[1]);
  int k = 0;
  for (; k < shorter; ++k) {
    double const left = stereo[2 * k];
    sum[0] += left * stereo[2 * (k + lag[0]) + 1];
    sum[1] += left * stereo[2 * (k + lag[1]) + 1];
  }
  for (int i = 0; i < 2; ++i)
    for (int j = k; j + lag[i] < frames; ++j)
      sum[i] += static_cast<double>(stereo[2 * j]) * stereo[2 * (j + lag[i]) + 1];
}

// The left channel's zero crossings: a change of sign whose preceding sample is not 0. The
// last sample of the previous block counts as preceding the first of this one.
struct CrossingCounter {
  int sign = 0;
  float value = 0.0f;

  bool crossesAt(float x) {
    int const s = signOf(x);
    bool const crossing = s != sign && value != 0.0f;
    sign = s;
    value = x;
    return crossing;
  }
};

}  // namespace

struct CVinylDecode::State {
  std::unique_ptr<CTimecodeToneFilter> toneFilter;
  std::unique_ptr<float[]> unfiltered{new float[2 * kMaxChunkFrames]};
  CrossingCounter crossings;
  // Frames of the left channel's crossings in the block being measured.
  std::unique_ptr<int[]> crossingFrames{new int[kMaxChunkFrames]};
  double speed = 1.0;
  double halfPeriod = 1.0;  // e of the last block, in samples
  float blockPeak = 0.0f;
  int forward = 1;
  // The right channel's half-wave detector.
  int lastCrossing = -1;
  int previousSign = 0;
  float previousValue = 0.0f;
  float halfWavePeak = 0.0f;
  float referencePeak = 0.0f;
  CTimecodeFrameReader codes;
};

CVinylDecode::CVinylDecode(std::unique_ptr<CTimecodeToneFilter> toneFilter) {
  if (!toneFilter) throw std::invalid_argument("CVinylDecode: no tone filter");
  state_ = new State;
  state_->toneFilter = std::move(toneFilter);
  state_->toneFilter->start(kToneFilterCutDb);
}

CVinylDecode::~CVinylDecode() { delete state_; }

double CVinylDecode::process(float* stereo, int frames) {
  if (frames <= 0) return silence();
  double speed = 0.0;
  for (int done = 0; done < frames; done += kMaxChunkFrames)
    speed = processChunk(stereo + 2 * done, std::min(kMaxChunkFrames, frames - done));
  return speed;
}

double CVinylDecode::processChunk(float* stereo, int frames) {
  State& s = *state_;
  std::memcpy(s.unfiltered.get(), stereo, sizeof(float) * 2 * frames);
  s.toneFilter->process(stereo, frames);

  double leftSum = 0.0;
  for (int k = 0; k < frames; ++k) leftSum += stereo[2 * k];
  float const offset = static_cast<float>(-leftSum / frames);
  s.blockPeak = 0.0f;
  for (int k = 0; k < 2 * frames; ++k) stereo[k] = (stereo[k] + offset) * 2.0f;
  for (int k = 0; k < frames; ++k) s.blockPeak = std::max(s.blockPeak, std::fabs(stereo[2 * k]));

  // The filtered block serves the measurements only; the caller gets its own samples back,
  // centred and doubled alike.
  auto restoreInput = [&] {
    for (int k = 0; k < 2 * frames; ++k) stereo[k] = (s.unfiltered[k] + offset) * 2.0f;
  };
  if (s.blockPeak == 0.0f || fastLinearToDb(s.blockPeak) < kSilenceDb) {
    restoreInput();
    return silence();
  }
  if (!measureSpeed(stereo, frames)) {
    restoreInput();
    return 0.0;
  }
  int const direction = detectDirection(stereo, frames);
  // The magnitude carries over a block too short to measure, whatever its sign was.
  s.speed = direction * std::fabs(s.speed);
  if (direction != s.forward) resetHalfWaves();
  s.forward = direction;
  restoreInput();
  processForDecoding(stereo, frames, direction);
  return s.speed;
}

double CVinylDecode::silence() {
  State& s = *state_;
  s.blockPeak = 0.0f;
  resetHalfWaves();
  s.speed *= 0.5;
  return s.speed;
}

void CVinylDecode::resetHalfWaves() {
  State& s = *state_;
  s.lastCrossing = -1;
  s.previousSign = 0;
  s.previousValue = 0.0f;
  s.halfWavePeak = 0.0f;
  s.codes.clear();
  // The loudness reference belongs to the codes collected: it starts again with them.
  s.referencePeak = 0.0f;
}

bool CVinylDecode::measureSpeed(float const* stereo, int frames) {
  State& s = *state_;
  int* const crossing = s.crossingFrames.get();
  int count = 0;
  for (int k = 0; k < frames; ++k)
    if (s.crossings.crossesAt(stereo[2 * k])) crossing[count++] = k;
  double e = 1.0;
  if (count >= 3) {
    e = static_cast<double>(crossing[count - 1] - crossing[0]) / (count - 1);
    s.speed = 1.0 / (2.0 * e / kNominalPeriod);
  }
  s.halfPeriod = e;

  // The intervals between the crossings, now that their mean is known.
  int irregular = 0;
  for (int c = 1; c < count; ++c) {
    int const interval = crossing[c] - crossing[c - 1];
    if (interval > kLongInterval * e || interval < kShortInterval * e) ++irregular;
  }
  return 2 * irregular <= count;
}

int CVinylDecode::detectDirection(float const* stereo, int frames) {
  double const e = state_->halfPeriod;
  int const lags[2] = {static_cast<int>(0.5 * e), static_cast<int>(1.5 * e)};
  double sums[2];
  leftRightCrossCorrelations(stereo, frames, lags, sums);
  // Quarter-period lag against three quarters.
  return sums[0] > sums[1] ? 1 : -1;
}

void CVinylDecode::processForDecoding(float const* stereo, int frames, int direction) {
  State& s = *state_;
  float leftPeak = 0.0f;
  for (int k = 0; k < frames; ++k) leftPeak = std::max(leftPeak, std::fabs(stereo[2 * k]));
  s.referencePeak = std::max(s.referencePeak, leftPeak);
  for (int k = 0; k < frames; ++k) {
    float const r = stereo[2 * k + 1];
    s.halfWavePeak = std::max(s.halfWavePeak, std::fabs(r));
    int const sign = signOf(r);
    if (sign != s.previousSign && s.previousValue != 0.0f) {
      if (s.lastCrossing >= 0) {
        s.referencePeak = std::max(s.referencePeak, s.blockPeak);
        int const magnitude = s.halfWavePeak > kLoudShare * s.referencePeak ? 100 : 10;
        // A list that fills without a frame starts again, and so does its loudness reference:
        // otherwise a record turned down never reads a loud half-wave again.
        if (s.codes.append(s.previousSign * magnitude)) s.referencePeak = s.blockPeak;
        s.halfWavePeak = 0.0f;
        tryToDecodePositionFromHalfFreqs(direction);
      }
      s.lastCrossing = k;
    }
    s.previousSign = sign;
    s.previousValue = r;
  }
}

void CVinylDecode::tryToDecodePositionFromHalfFreqs(int direction) {
  State& s = *state_;
  int decoded = -1;
  if (!s.codes.tryDecode(direction, &decoded)) return;
  if (s.codes.count() == 0) s.referencePeak = 0.0f;
  previousPosition = position;
  position = decoded;
}
