#include "dsp/analysis/QVAudioDetectionTevukNew2.h"

#include "common/QVHighPrecisionTimeCounter.h"
#include "common/QVLogging.h"
#include "dsp/VectorHelpers.h"
#include "dsp/analysis/TempoEstimators.h"
#include "dsp/analysis/TempoKernels.h"
#include "dsp/base/WindowsAndResampling.h"
#include "platform/dsp/vector_clones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kHopSamples = 100 / QVAudioDetectionTevukNew2::DECIMATION;
// What a full block leaves in the history, and so how far every frame starts before its index:
// the value at index i comes from the frame of (input) samples 100 i - 2000 .. 100 i + 47.
constexpr int kFrameLeadSamples = 2000 / QVAudioDetectionTevukNew2::DECIMATION;
// How many hops the onset curve trails the attacks: a frame's flux peaks when an attack has
// entered about three quarters of its Hann window, 1500 samples after the frame's start and so
// 500 after its index, and a kick's body keeps the flux rising for another hop or two. Measured
// on generated drums (the attack is the kick's first sample), 650 to 750 samples.
constexpr int kOnsetLatencyHops = 7;
constexpr float kBeatMark = 55.0f;

float* allocateFloats(int count) {
  auto* p = static_cast<float*>(malloc_a(sizeof(float) * static_cast<size_t>(count), true));
  if (!p) throw std::bad_alloc();
  return p;
}

// The frame times the window, straight into the transform's input (one pass, vector code).
[[gnu::noinline]] VM_VECTOR_CLONES void windowInto(float* __restrict out, const float* __restrict frame,
                                  const float* __restrict window) {
  for (int i = 0; i < QVAudioDetectionTevukNew2::TRANSFORM_SAMPLES; ++i) out[i] = frame[i] * window[i];
}

double elapsedMs(QVHighPrecisionTimeCounter& timer) {
  timer.takeNewMeasurement();
  return static_cast<double>(timer.latest - timer.previous);
}

}  // namespace

QVAudioDetectionTevukNew2::QVAudioDetectionTevukNew2(bool smoothRMS)
    : QVAudioDetection(smoothRMS) {
  if (!onsetFFT.init(TRANSFORM_SAMPLES)) throw std::bad_alloc();
  previousMagnitude = allocateFloats(BIN_COUNT);
  history = allocateFloats(HISTORY_SAMPLES);
  frameWindow = allocateFloats(TRANSFORM_SAMPLES);
  std::fill(frameWindow, frameWindow + TRANSFORM_SAMPLES, 1.0f);
  DoWindowFunc(kWindowHann, TRANSFORM_SAMPLES, frameWindow);
  resetInternal();
}

QVAudioDetectionTevukNew2::~QVAudioDetectionTevukNew2() {
  free_a(previousMagnitude);
  free_a(history);
  free_a(frameWindow);
}

void QVAudioDetectionTevukNew2::resetInternal() {
  std::memset(previousMagnitude, 0, sizeof(float) * BIN_COUNT);
  decimator.reset();
  // The history starts as a silent block would leave it, so that the first block's values sit
  // at the same place as every later block's, and its first 20 values are not missing.
  std::fill(history, history + kFrameLeadSamples, 0.0f);
  historyUsed = kFrameLeadSamples;
}

void QVAudioDetectionTevukNew2::setUpBins() {
  // Kick band (90 to 450 Hz) at full weight, the mids and the hat band lightly.
  float const hzPerBin = 44100.0f / FRAME_SAMPLES;  // 22050 / TRANSFORM_SAMPLES alike
  firstBin = static_cast<int>(lrintf(90.0f / hzPerBin));
  int const midBin = static_cast<int>(lrintf(450.0f / hzPerBin));
  int const highBin = static_cast<int>(lrintf(4500.0f / hzPerBin));
  endBin = static_cast<int>(lrintf(8000.0f / hzPerBin));
  for (int b = 0; b < BIN_COUNT; ++b) {
    double w = 0.0;
    if (b >= firstBin && b < midBin) w = 1.0;
    else if (b >= midBin && b < highBin) w = 0.1;
    else if (b >= highBin && b < endBin) w = 0.15;
    binWeights[b] = static_cast<float>(w);
  }
}

void QVAudioDetectionTevukNew2::processInternal(float* mono, int frames, float* onsetOut, float*) {
  if (!onsetOut || frames <= 0) return;
  int const halved = decimator.process(mono, frames, history + historyUsed);
  historyUsed += halved;
  if (endBin == -1) setUpBins();
  int written = 0;
  int start = 0;
  for (; historyUsed - start >= TRANSFORM_SAMPLES; start += kHopSamples) {
    windowInto(onsetFFT.inputBuffer(), history + start, frameWindow);
    float const flux = fftGetMagnitudeOnsetData(onsetFFT, previousMagnitude, binWeights, firstBin, endBin);
    // Half the samples give half the magnitudes: the values keep the scale of full-rate frames.
    onsetOut[written++] = flux * (1.0f / TRANSFORM_SAMPLES);
  }
  historyUsed -= start;
  std::memmove(history, history + start, sizeof(float) * static_cast<size_t>(historyUsed));
}

int QVAudioDetectionTevukNew2::detectAudioFeaturesInternal(float* onset, float*, int count, int bpmMode, float* marks) {
  averageBPM = 0.0f;
  if (!onset || count <= 0) return 1;
  work.assign(static_cast<size_t>(count) + 1, 0.0f);
  normalize_float_vector(onset, count, 0.75f);
  // The tracker marks its beats in a scratch array; they go into the caller's once they sit on
  // their attacks.
  tracked.assign(static_cast<size_t>(count), 0.0f);
  float tempo = std::max(0.0f, ProcessBpm(count, onset, work.data(), totalFrames / 44100, bpmMode, tracked.data()));
  std::vector<int> trackerHops;
  for (int i = 0; i < count; ++i)
    if (tracked[static_cast<size_t>(i)] == kBeatMark) trackerHops.push_back(i);
  std::vector<int> const beats = placeOnAttacks(trackerHops, count, tempo);
  averageBPM = tempo;
  if (marks)
    for (int h : beats) marks[h] = kBeatMark;
  return 1;
}

float QVAudioDetectionTevukNew2::ProcessBpm(int n, float* onset, float* work, int seconds, int bpmMode,
                                            float* marks) {
  if (seconds < 2 || n <= 0) return 0.0f;
  TempoRange const range = tempoRangeForMode(bpmMode);
  // A forced tempo below 2 would put a zero or negative tempo into the beat arithmetic.
  if (range.minBpm < 1) return 0.0f;
  auto const minBpm = static_cast<float>(range.minBpm);
  auto const maxBpm = static_cast<float>(range.maxBpm);

  // The last second is left out of the curve; a caller's array shorter than the track
  // limits it further.
  int const used = std::min((seconds - 1) * HOPS_PER_SECOND, n);
  float* d = work;
  smoothing.resize(std::max(smoothing.size(), static_cast<size_t>(used) + 1));
  RectifySignal(onset, smoothing.data(), d, used);
  float const peak = *std::max_element(d, d + std::max(used, 1));
  if (peak > 0.5f) multiply_float_vector(d, 1.0f / peak, used);
  if (seconds <= 9) return 0.0f;

  QVHighPrecisionTimeCounter timer;
  timer.takeNewMeasurement();
  float const tc = getBPMEstimateAutocorrelationClassicAdaptive_new(d, n, HOPS_PER_SECOND, minBpm, maxBpm);
  double const tcMs = elapsedMs(timer);
  float const tf = getBPMEstimateAutocorrelationFFT_new(spectrum, d, n, HOPS_PER_SECOND, minBpm, maxBpm);
  double const tfMs = elapsedMs(timer);
  float const ts = getBPMEstimateSimpleFFT_new(spectrum, d, n, HOPS_PER_SECOND, minBpm, maxBpm);
  double const tsMs = elapsedMs(timer);
  // The two FFT estimates agreeing is the strong case; otherwise the windowed estimate decides.
  float const seed = std::fabs(tf - ts) < 2.0f ? tf : tc;
  double const binsPerBpm = static_cast<double>(n) / kHopsPerMinute;
  double lo = binsPerBpm * (seed - 1.2);
  double hi = binsPerBpm * (seed + 1.2);
  float bestPoint = 0.0f;
  float bestMagnitude = 0.0f;
  for (int stage = 0; stage < 8; ++stage) {
    double const step = (hi - lo) / 7.0;
    auto stagePoint = static_cast<float>(lo);
    float stageMagnitude = 0.0f;
    float points[8], magnitudes[8];
    for (int k = 0; k < 8; ++k) points[k] = static_cast<float>(lo + k * step);
    goertzelMagnitudes(d, n, points, 8, magnitudes);
    for (int k = 0; k < 8; ++k) {
      float const point = points[k], magnitude = magnitudes[k];
      if (magnitude > stageMagnitude) {
        stageMagnitude = magnitude;
        stagePoint = point;
      }
    }
    if (stageMagnitude > bestMagnitude) {
      bestMagnitude = stageMagnitude;
      bestPoint = stagePoint;
    }
    lo = stagePoint - step;
    hi = stagePoint + step;
  }

  auto tempo = static_cast<float>(bestPoint / binsPerBpm);
  // Producers set whole tempos more often than not: prefer the integer when it rings louder.
  float const whole = std::round(tempo);
  auto const wholeBin = static_cast<float>(whole * binsPerBpm);
  float const wholeMagnitude = goertzel_mag_new(d, n, wholeBin, nullptr);
  if (wholeMagnitude > bestMagnitude) tempo = whole;
  // One line per analysis in the log, where the beat tracker's lines go too: what each estimate
  // said and how long it took, and what the refinement made of them.
  QVLOG("estimated BPM: classic autocorrelation %f (%.1f ms), FFT autocorrelation %f (%.1f ms), spectral peak %f "
        "(%.1f ms); refined %f (whole %f %s)",
        static_cast<double>(tc), tcMs, static_cast<double>(tf), tfMs, static_cast<double>(ts), tsMs,
        static_cast<double>(tempo), static_cast<double>(whole), tempo == whole ? "taken" : "not taken");

  // The beat at curve index i is marked at i - kOnsetLatencyHops, where its attack is.
  if (n > kOnsetLatencyHops) markBeatsUsingDP(onset + kOnsetLatencyHops, n - kOnsetLatencyHops, tempo, marks);
  QVLOG("markBeatsUsingD");
  return tempo;
}
