// Finds the musical key of a stretch of mono audio. The signal is cut into segments of 8192
// samples; each segment's energy per pitch class (over eight octaves) is scored against the
// mode templates of KeyProbability, and only the segments after the middle of the announced
// duration decide the final key.
//
// One detector per analysis thread; its methods are not to be called concurrently. The kernel
// matrices are process-wide and built once per rate, safely under concurrent first use.
#pragma once

#include "common/QVRingBuffer.h"
#include "dsp/analysis/KeyDetectionMatrix.h"
#include "dsp/analysis/KeyProbability.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class KeyDetector {
 public:
  static constexpr int SEGMENT_SAMPLES = KeyDetectionMatrix::SEGMENT_SAMPLES;
  static constexpr int BUFFER_BYTES = 352800;  // 88,200 samples: two seconds at 44.1 kHz
  static constexpr int BATCH_SEGMENTS = 8;     // analysed together; fewer than the buffer holds
  // A segment folded about its centre (KeyDetectionMatrix::DISTANCES values), padded to whole
  // cache lines.
  static constexpr int FOLDED_STRIDE = (KeyDetectionMatrix::DISTANCES + 15) / 16 * 16;

  KeyDetector();

  // Starts a new analysis of `keyFrames` frames at `rate` Hz; may be called at any time.
  int startProcessing(int keyFrames, int rate);
  // Buffers the first channel of the interleaved block and analyses every complete segment.
  // Samples are expected in the 16-bit range. Returns `frames`.
  int processFloat(const float* samples, int frames, int channels);
  // The key name (empty when none) in `out`; returns 1, or 0 with `out` empty when nothing was
  // fed since the start.
  int finishProcessingAndGetKey(std::string& out, bool verbose);

  static const KeyDetectionMatrix& getMatrix(int rate);

  // The latest result; null outside an analysis.
  const DetectedKey* currentKey() const { return currentKey_.get(); }

 private:
  void drainSegments();
  // The profiles of the first `segments` segments of `batch_` into `profiles_`.
  void analyzeSegments(int segments);

  bool processing_ = false;
  bool secondHalf_ = false;
  double durationSeconds_ = 0.0;
  int rate_ = 44100;
  double segmentMs_ = 0.0;
  double elapsedSeconds_ = 0.0;
  std::vector<float> batch_;   // segments taken out of the buffer, one after another
  std::vector<float> folded_;  // the batch's segments folded about their centres
  std::array<std::array<double, 12>, BATCH_SEGMENTS> profiles_ = {};
  std::unique_ptr<KeyProbability> probability_;
  std::unique_ptr<DetectedKey> currentKey_;
  QVRingBuffer sampleBuffer_;  // unlocked: only the detector's thread touches it
};
