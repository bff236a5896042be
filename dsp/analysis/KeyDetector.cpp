#include "dsp/analysis/KeyDetector.h"

#include "common/QVLogging.h"
#include "dsp/analysis/Key.h"
#include "platform/dsp/vector_clones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr double INITIAL_CONFIDENCE = 0.00001;
constexpr double SILENT_CONFIDENCE = 0.01;

struct MatrixCache {
  std::mutex lock;
  std::map<int, std::unique_ptr<KeyDetectionMatrix>> matrices;
};

MatrixCache& matrixCache() {
  // Never destroyed: matrices are handed out by reference for the life of the process.
  static MatrixCache* cache = new MatrixCache;
  return *cache;
}

}  // namespace

const KeyDetectionMatrix& KeyDetector::getMatrix(int rate) {
  MatrixCache& cache = matrixCache();
  // Building takes a few tens of milliseconds; a second thread asking for the same rate waits
  // for it rather than building its own.
  std::lock_guard<std::mutex> guard(cache.lock);
  std::unique_ptr<KeyDetectionMatrix>& slot = cache.matrices[rate];
  if (!slot) slot = std::make_unique<KeyDetectionMatrix>(rate);
  return *slot;
}

KeyDetector::KeyDetector()
    : batch_(static_cast<size_t>(BATCH_SEGMENTS) * SEGMENT_SAMPLES),
      folded_(static_cast<size_t>(BATCH_SEGMENTS) * FOLDED_STRIDE),
      sampleBuffer_(BUFFER_BYTES, false) {}

int KeyDetector::startProcessing(int keyFrames, int rate) {
  processing_ = false;
  rate_ = rate > 0 ? rate : 44100;
  durationSeconds_ = static_cast<double>(keyFrames) / rate_;
  sampleBuffer_.clear();
  currentKey_ = std::make_unique<DetectedKey>(Key::NO_KEY, Key::NO_KEY, INITIAL_CONFIDENCE);
  elapsedSeconds_ = 0.0;
  segmentMs_ = static_cast<double>(SEGMENT_SAMPLES) / rate_ * 1000.0;
  probability_ = std::make_unique<KeyProbability>();
  secondHalf_ = false;
  return 1;
}

int KeyDetector::processFloat(const float* samples, int frames, int channels) {
  if (!probability_ || samples == nullptr || frames <= 0 || channels <= 0) return frames;
  processing_ = true;
  // Buffered in runs of one segment, so a block of any length fits; the complete segments are
  // taken out a batch at a time (and the rest at the finish), so that the kernels are read from
  // memory once for several segments rather than once for each.
  const int batchBytes = BATCH_SEGMENTS * SEGMENT_SAMPLES * static_cast<int>(sizeof(float));
  for (int start = 0; start < frames; start += SEGMENT_SAMPLES) {
    int count = std::min(SEGMENT_SAMPLES, frames - start);
    if (channels == 1) {
      sampleBuffer_.putBlock(samples + start, count * static_cast<int>(sizeof(float)));
    } else {
      float* run = batch_.data();
      for (int i = 0; i < count; ++i) run[i] = samples[static_cast<size_t>(start + i) * channels];
      sampleBuffer_.putBlock(run, count * static_cast<int>(sizeof(float)));
    }
    if (sampleBuffer_.getUsed() >= batchBytes) drainSegments();
  }
  return frames;
}

void KeyDetector::drainSegments() {
  const int segmentBytes = SEGMENT_SAMPLES * static_cast<int>(sizeof(float));
  while (sampleBuffer_.getUsed() >= segmentBytes) {
    const int segments = std::min(BATCH_SEGMENTS, sampleBuffer_.getUsed() / segmentBytes);
    sampleBuffer_.getBlock(batch_.data(), segments * segmentBytes, -1);
    analyzeSegments(segments);
    // In the order the segments were played: the results after each segment are the same as
    // if it had been analysed alone.
    for (int s = 0; s < segments; ++s) {
      probability_->add(profiles_[s].data(), static_cast<double>(SEGMENT_SAMPLES) / rate_, 12);
      elapsedSeconds_ += segmentMs_ / 1000.0;
      if (std::unique_ptr<DetectedKey> detected = probability_->getDetectedKey(false)) {
        currentKey_->key = detected->key;
        currentKey_->confidence = detected->confidence;
      }
      // Only what follows the middle of the stretch decides the key: intros are often atonal
      // or in another key.
      if (!secondHalf_ && 2.0 * elapsedSeconds_ > durationSeconds_) {
        secondHalf_ = true;
        probability_ = std::make_unique<KeyProbability>();
      }
    }
  }
}

namespace {

// The pitch-class energies of `count` (at most four) folded segments, `FOLDED_STRIDE` apart, in
// one pass over an octave's kernels. The products and their running sums are single precision,
// in eight lanes: classes 0 to 7 of each segment in one vector, classes 8 to 11 of two segments
// in another; every kChunk distances (2 x kChunk samples) the running sums go into double
// totals, so that no float sum grows over more than a short stretch (the energies keep about
// seven significant digits, far finer than the whole units the profiles keep of them).
typedef float Lanes8 __attribute__((vector_size(32)));
constexpr int kChunk = 128;

VM_VECTOR_CLONES void octaveEnergies(const KeyDetectionMatrix& matrix, int octave, const float* folded, int count,
                                     double (*out)[12]) {
  const float* x[4];
  for (int s = 0; s < 4; ++s) x[s] = folded + static_cast<size_t>(s < count ? s : 0) * KeyDetector::FOLDED_STRIDE;
  double total[4][12] = {};
  int const end = matrix.endDistance(octave);
  for (int from = 0; from < end; from += kChunk) {
    Lanes8 low[4] = {}, high[2] = {};
    for (int d = from, to = std::min(end, from + kChunk); d < to; ++d) {
      const float* w = matrix.floatWeights(octave, d);
      Lanes8 w0, w1;
      std::memcpy(&w0, w, sizeof w0);
      std::memcpy(&w1, w + 8, sizeof w1);
#pragma GCC unroll 4
      for (int s = 0; s < 4; ++s) low[s] += w0 * x[s][d];
#pragma GCC unroll 2
      for (int p = 0; p < 2; ++p) {
        float const a = x[2 * p][d], b = x[2 * p + 1][d];
        high[p] += w1 * Lanes8{a, a, a, a, b, b, b, b};
      }
    }
    for (int s = 0; s < 4; ++s) {
      for (int l = 0; l < 8; ++l) total[s][l] += static_cast<double>(low[s][l]);
      for (int l = 0; l < 4; ++l) total[s][8 + l] += static_cast<double>(high[s / 2][4 * (s % 2) + l]);
    }
  }
  for (int s = 0; s < count; ++s) std::memcpy(out[s], total[s], sizeof out[s]);
}

// A segment folded about its centre: the samples at the same distance from it added, since
// their kernel weights are the same. Distance 0 is the centre alone, 4096 sample 0 alone.
VM_VECTOR_CLONES void foldSegment(const float* __restrict segment, float* __restrict folded) {
  constexpr int C = KeyDetectionMatrix::CENTRE;
  folded[0] = segment[C];
  for (int d = 1; d < C; ++d) folded[d] = segment[C + d] + segment[C - d];
  folded[C] = segment[0];
}

}  // namespace

void KeyDetector::analyzeSegments(int segments) {
  try {
    const KeyDetectionMatrix& matrix = getMatrix(rate_ / 2);
    for (int s = 0; s < segments; ++s) {
      profiles_[s].fill(0.0);
      foldSegment(batch_.data() + static_cast<size_t>(s) * SEGMENT_SAMPLES, folded_.data() + static_cast<size_t>(s) * FOLDED_STRIDE);
    }
    // Octave by octave, so that an octave's kernels (under half a megabyte) come from memory
    // once for the whole batch and stay in the cache for its later groups of four.
    for (int j = 0; j < KeyDetectionMatrix::OCTAVES; ++j) {
      for (int first = 0; first < segments; first += 4) {
        const int count = std::min(4, segments - first);
        double c[4][12];
        octaveEnergies(matrix, j, folded_.data() + static_cast<size_t>(first) * FOLDED_STRIDE, count, c);
        for (int s = 0; s < count; ++s)
          for (int l = 0; l < 12; ++l) profiles_[first + s][l] += std::fabs(std::trunc(c[s][l]));
      }
    }
  } catch (const std::exception&) {
    QVLOG("analyzeSegment(): error");
  }
}

int KeyDetector::finishProcessingAndGetKey(std::string& out, bool verbose) {
  out.clear();
  if (!processing_ || !probability_ || !currentKey_) return 0;
  drainSegments();
  if (probability_->hasPending()) probability_->processSegment();

  if (probability_->allFiltersZero()) {
    currentKey_->key = &Key::NO_KEY;
    currentKey_->confidence = SILENT_CONFIDENCE;
  } else if (std::unique_ptr<DetectedKey> d = probability_->getDetectedKey(false)) {
    currentKey_->key = d->key;
    currentKey_->secondKey = &Key::NO_KEY;
    currentKey_->confidence =
        currentKey_->confidence != 0.0 ? std::min(currentKey_->confidence, d->confidence) : d->confidence;
  }
  out = currentKey_->toString(verbose);
  currentKey_.reset();
  probability_.reset();
  processing_ = false;
  return 1;
}
