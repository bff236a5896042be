#include "dsp/SincStreamResampler.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/QVLogging.h"

namespace {

// Silent input fed at reset: more than the longest filter's half length at any ratio the
// engine uses, so that the converter holds the look-ahead it needs before the first block.
constexpr int kPrimeInputFrames = 512;

int converterType(SincStreamResampler::Quality quality) {
  switch (quality) {
    case SincStreamResampler::Quality::Fastest:
      return SRC_SINC_FASTEST;
    case SincStreamResampler::Quality::Medium:
      return SRC_SINC_MEDIUM_QUALITY;
    case SincStreamResampler::Quality::Best:
      return SRC_SINC_BEST_QUALITY;
  }
  return SRC_SINC_FASTEST;
}

// The polyphase filter for each quality: about what libsamplerate's converter of that name
// passes and stops.
PolyphaseResampler::Design polyphaseDesign(SincStreamResampler::Quality quality) {
  if (quality == SincStreamResampler::Quality::Fastest) return {0.8, 97.0};
  return {0.9, 121.0};
}

}  // namespace

void SincStreamResampler::StateDeleter::operator()(SRC_STATE_tag* state) const { src_delete(state); }

SincStreamResampler::SincStreamResampler() = default;
SincStreamResampler::~SincStreamResampler() = default;

bool SincStreamResampler::configure(double ratio, int channels, int maxInputFrames, int maxOutputFrames,
                                    Quality quality) {
  state_.reset();
  polyphase_ = PolyphaseResampler();
  channels_ = std::max(1, channels);
  maxInputFrames_ = std::max(1, maxInputFrames);
  maxOutputFrames_ = std::max(1, maxOutputFrames);
  if (!(ratio > 0) || src_is_valid_ratio(ratio) == 0) {
    QVLOG("SincStreamResampler: ratio %f is out of range", ratio);
    return false;
  }
  ratio_ = ratio;
  int up = 0, down = 0;
  bool const rational = quality != Quality::Best && PolyphaseResampler::rationalFor(ratio, up, down);
  if (rational) {
    polyphase_.configure(up, down, channels_, std::max(kPrimeInputFrames, maxInputFrames_), polyphaseDesign(quality));
  } else {
    int error = 0;
    state_.reset(src_new(converterType(quality), channels_, &error));
    if (state_ == nullptr) {
      QVLOG("SincStreamResampler: no converter (%s)", src_strerror(error));
      return false;
    }
  }
  // One block's conversion lands on top of what is queued: the margin plus the rounding of
  // the frame counts, a few frames either way.
  queueCapacityFrames_ = maxOutputFrames_ + static_cast<int>(std::ceil(maxInputFrames_ * ratio_)) +
                         4 * kQueueMarginFrames + 16;
  queue_.assign(static_cast<size_t>(queueCapacityFrames_) * channels_, 0.0f);
  silence_.assign(static_cast<size_t>(std::min(kPrimeInputFrames, maxInputFrames_)) * channels_, 0.0f);
  // Every input frame the converter's filter and the queue can still hold, twice over.
  restAfterFrames_ = 2L * (kPrimeInputFrames + static_cast<long>(std::ceil(queueCapacityFrames_ / ratio_)));
  reset();
  return true;
}

void SincStreamResampler::reset() {
  queuedFrames_ = 0;
  silentInputFrames_ = 0;
  resting_ = false;
  if (!isConfigured()) return;
  if (state_ != nullptr) src_reset(state_.get());
  polyphase_.reset();
  prime();
}

void SincStreamResampler::prime() {
  int const piece = static_cast<int>(silence_.size()) / channels_;
  for (int fed = 0; fed < kPrimeInputFrames; fed += piece) {
    queuedFrames_ = 0;  // what silence converts to is not worth keeping
    feed(silence_.data(), std::min(piece, kPrimeInputFrames - fed));
  }
  // The queue starts a few silent frames ahead, the converter with its look-ahead filled.
  queuedFrames_ = kQueueMarginFrames;
  std::fill(queue_.begin(), queue_.begin() + static_cast<size_t>(kQueueMarginFrames) * channels_, 0.0f);
}

void SincStreamResampler::feed(float const* in, int frames) {
  if (polyphase_.isConfigured()) {
    polyphase_.push(in, frames);
    float* free = queue_.data() + static_cast<size_t>(queuedFrames_) * channels_;
    queuedFrames_ += polyphase_.pull(free, queueCapacityFrames_ - queuedFrames_);
    return;
  }
  long used = 0;
  while (used < frames && queuedFrames_ < queueCapacityFrames_) {
    SRC_DATA data{};
    data.data_in = in + static_cast<size_t>(used) * channels_;
    data.input_frames = frames - used;
    data.data_out = queue_.data() + static_cast<size_t>(queuedFrames_) * channels_;
    data.output_frames = queueCapacityFrames_ - queuedFrames_;
    data.src_ratio = ratio_;
    if (src_process(state_.get(), &data) != 0) return;
    queuedFrames_ += static_cast<int>(data.output_frames_gen);
    used += data.input_frames_used;
    if (data.input_frames_used == 0 && data.output_frames_gen == 0) return;
  }
}

void SincStreamResampler::take(float* out, int frames) {
  int const have = std::min(frames, queuedFrames_);
  size_t const haveSamples = static_cast<size_t>(have) * channels_;
  std::memcpy(out, queue_.data(), sizeof(float) * haveSamples);
  // Only a clock that drifts from the ratio runs the queue dry; the gap is silence at the end.
  std::memset(out + haveSamples, 0, sizeof(float) * static_cast<size_t>(frames - have) * channels_);
  queuedFrames_ -= have;
  std::memmove(queue_.data(), queue_.data() + haveSamples,
               sizeof(float) * static_cast<size_t>(queuedFrames_) * channels_);
}

void SincStreamResampler::process(float const* in, int inFrames, float* out, int outFrames) {
  if (!isConfigured()) {
    std::memset(out, 0, sizeof(float) * static_cast<size_t>(std::max(0, outFrames)) * channels_);
    return;
  }
  inFrames = std::clamp(inFrames, 0, maxInputFrames_);
  outFrames = std::clamp(outFrames, 0, maxOutputFrames_);
  bool const silent = isSilent(in, inFrames);
  if (silent && silentInputFrames_ >= restAfterFrames_) {
    resting_ = true;
    std::memset(out, 0, sizeof(float) * static_cast<size_t>(outFrames) * channels_);
    return;
  }
  if (resting_) reset();
  silentInputFrames_ = silent ? silentInputFrames_ + inFrames : 0;
  if (inFrames > 0) feed(in, inFrames);
  take(out, outFrames);
}

bool SincStreamResampler::isSilent(float const* in, int frames) const {
  size_t const samples = static_cast<size_t>(frames) * channels_;
  for (size_t i = 0; i < samples; ++i)
    if (in[i] != 0.0f) return false;
  return true;
}
