#include "dsp/analysis/KeyDetector.h"

#include "common/QVLogging.h"
#include "dsp/analysis/Key.h"

#include <algorithm>
#include <cmath>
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

KeyDetector::KeyDetector() : sampleBuffer_(BUFFER_BYTES, false) {}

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
  // Buffered in runs of one segment with the complete segments taken out after each run, so
  // a block of any length fits; a block larger than the buffer would otherwise be lost whole.
  std::vector<float> run;
  for (int start = 0; start < frames; start += SEGMENT_SAMPLES) {
    int count = std::min(SEGMENT_SAMPLES, frames - start);
    if (channels == 1) {
      sampleBuffer_.putBlock(samples + start, count * static_cast<int>(sizeof(float)));
    } else {
      run.resize(count);
      for (int i = 0; i < count; ++i) run[i] = samples[static_cast<size_t>(start + i) * channels];
      sampleBuffer_.putBlock(run.data(), count * static_cast<int>(sizeof(float)));
    }
    drainSegments();
  }
  return frames;
}

void KeyDetector::drainSegments() {
  float segment[SEGMENT_SAMPLES];
  const int segmentBytes = SEGMENT_SAMPLES * static_cast<int>(sizeof(float));
  while (sampleBuffer_.getUsed() >= segmentBytes) {
    sampleBuffer_.getBlock(segment, segmentBytes, -1);
    analyzeSegment(segment, static_cast<double>(SEGMENT_SAMPLES) / rate_);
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

void KeyDetector::analyzeSegment(const float* segment, double weightSeconds) {
  try {
    const KeyDetectionMatrix& matrix = getMatrix(rate_ / 2);
    segmentProfile_.fill(0.0);
    for (int j = 0; j < KeyDetectionMatrix::OCTAVES; ++j) {
      double c[12] = {};
      for (int k = 0; k < SEGMENT_SAMPLES; ++k) {
        const double* w = matrix.weights(j, k);
        const double x = segment[k];
        for (int l = 0; l < 12; ++l) c[l] += w[l] * x;
      }
      for (int l = 0; l < 12; ++l) segmentProfile_[l] += std::fabs(std::trunc(c[l]));
    }
    probability_->add(segmentProfile_.data(), weightSeconds, 12);
  } catch (const std::exception&) {
    QVLOG("analyzeSegment(): error");
  }
}

int KeyDetector::finishProcessingAndGetKey(std::string& out, bool verbose) {
  out.clear();
  if (!processing_ || !probability_ || !currentKey_) return 0;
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
