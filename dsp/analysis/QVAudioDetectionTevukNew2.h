// The current tempo and beat detector. Per block it turns the mono signal into an onset curve,
// a weighted spectral flux of Hann-windowed 2048-sample frames every 100 samples (441 values per
// second). At the end it smooths and differentiates the curve, estimates the tempo three ways
// (time-domain and FFT autocorrelation, spectral peak), refines the chosen estimate with
// Goertzel magnitudes to a fraction of a BPM, and tracks the beats by dynamic programming. The
// tracked beats are then put on their attacks (QVAudioDetection::placeOnAttacks), which also
// reads a steady track's tempo exactly, and marked (55).
//
// The frames are taken at half the rate (22.05 kHz, through a half-band low-pass that keeps
// every flux band below 8 kHz): 1024 samples every 50, the same 46 ms every 2.27 ms and the same
// 21.5 Hz bins at half the cost.
//
// Offsets of the onset curve: a new detector's sample history starts with 2000 silent samples (1000
// at the halved rate), as a full block leaves it, so every full block yields 441 values and the
// value at index i belongs to the frame starting at 100 i - 2000. Every track starts from that
// silent history (and a fresh decimator and flux), so that its curve never depends on the track
// analysed before it. Blocks fed out of
// order (the deck decodes nearest-first) meet in the history and in the previous frame's
// magnitudes, which makes one spurious flux value at such a block's start. The flux of an
// attack peaks about 7 values after its index; the tracked beats are moved back by as much
// before they are placed.
//
// Threads: as QVAudioDetection. The block path never allocates; the finish keeps its work
// arrays and transform from track to track, allocating only when a track is longer than any
// before it.
#pragma once

#include "dsp/AudioFFT.h"
#include "dsp/analysis/HalfbandDecimator.h"
#include "dsp/analysis/QVAudioDetection.h"
#include "dsp/analysis/TempoSpectrum.h"

#include <vector>

class QVAudioDetectionTevukNew2 : public QVAudioDetection {
 public:
  static constexpr int FRAME_SAMPLES = 2048;  // at the input rate
  static constexpr int DECIMATION = 2;
  static constexpr int TRANSFORM_SAMPLES = FRAME_SAMPLES / DECIMATION;
  static constexpr int BIN_COUNT = TRANSFORM_SAMPLES / 2 + 1;
  // The samples at the halved rate that wait for their frames: what the frames leave (less than
  // a frame), then a whole block from the decimator.
  static constexpr int HISTORY_SAMPLES = TRANSFORM_SAMPLES + HalfbandDecimator::MAX_BLOCK_SAMPLES / DECIMATION + 1;

  explicit QVAudioDetectionTevukNew2(bool smoothRMS);
  ~QVAudioDetectionTevukNew2() override;

  float getAverageBPM() override { return averageBPM; }
  float getBPM(int) override { return averageBPM; }

  // The tempo pipeline over n onset values of a track of `seconds` whole seconds; writes the
  // beat marks and returns the tempo (0 when none).
  float ProcessBpm(int n, float* onset, float* work, int seconds, int bpmMode, float* marks);

  // The weight of one bin of the frames' spectrum in the flux (0 outside the bands).
  float binWeight(int bin) const { return bin >= 0 && bin < BIN_COUNT ? binWeights[bin] : 0.0f; }

  // Input samples waiting for the next frame.
  int bufferedSamples() const {
    return DECIMATION * historyUsed + decimator.pending();
  }

 protected:
  void resetInternal() override;
  void processInternal(float* mono, int frames, float* onsetOut, float* secondOut) override;
  int detectAudioFeaturesInternal(float* onset, float* second, int count, int bpmMode, float* marks) override;

 private:
  void setUpBins();

  QVFFTWAudioFFT onsetFFT;
  int frameLength = FRAME_SAMPLES;
  int binCount = BIN_COUNT;
  float* previousMagnitude = nullptr;
  HalfbandDecimator decimator;
  // Linear rather than a ring, so that every frame is windowed straight from where its samples
  // lie; the leftover moves to the front once a block.
  float* history = nullptr;
  int historyUsed = 0;
  float* frameWindow = nullptr;
  int firstBin = 0;
  int endBin = -1;
  float binWeights[BIN_COUNT] = {};  // as single-precision products of the magnitudes use them
  float averageBPM = 0.0f;
  // The finish's arrays, kept so that track after track reuses memory already in place.
  TempoSpectrum spectrum;
  std::vector<float> work, tracked, smoothing;
};
