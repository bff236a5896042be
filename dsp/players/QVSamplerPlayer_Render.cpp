// The slot's renderer: audio thread only. It never allocates, frees, locks or logs; what the
// GUI asked for arrives as requests taken at the start of a block.
#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/filters/CIIRFilter.h"
#include "dsp/players/QVSamplerPlayer.h"

void QVSamplerPlayer::takeRequests() {
  if (filterClearRequested_.load(std::memory_order_relaxed) &&
      filterClearRequested_.exchange(false, std::memory_order_acquire)) {
    filter_->clear();
  }
  if (std::isnan(requestedPosition_.load(std::memory_order_relaxed))) return;
  double const requested =
      requestedPosition_.exchange(std::numeric_limits<double>::quiet_NaN(), std::memory_order_acquire);
  if (!std::isnan(requested)) position_.store(requested, std::memory_order_relaxed);
}

void QVSamplerPlayer::BeforeGetSamples(int pass) {
  // Pass 1 comes after the decks computed their beat information in pass 0.
  if (pass != 1 || syncRequested_.load(std::memory_order_acquire) == 0) return;
  // A start's rewind must land before the phase is measured.
  takeRequests();
  tryToSyncToOtherDeck();
}

void QVSamplerPlayer::GetSamples(float* out, int frames) {
  if (out == nullptr || frames <= 0) return;
  // The control word first: a start seen here has its rewind request already posted.
  uint64_t const control = control_.load(std::memory_order_acquire);
  Sample const* sample = sample_.load(std::memory_order_acquire);
  bool const playing = sample != nullptr && (control & kPlayingBit) != 0;
  if (renderedPlaying_ && !playing && sample != nullptr) stopFadeLeft_ = kStopFadeFrames;
  renderedPlaying_ = false;
  if (!playing && stopFadeLeft_ > 0 && sample != nullptr) {
    renderStopFade(*sample, out, frames, control);
    return;
  }
  stopFadeLeft_ = 0;
  takeRequests();
  if (!playing) {
    std::fill_n(out, size_t(frames) * 2, 0.0f);
    return;
  }
  renderedPlaying_ = renderBlock(*sample, out, frames, control);
  filterBlock(out, frames);
}

void QVSamplerPlayer::renderStopFade(Sample const& sample, float* out, int frames, uint64_t control) {
  int const n = std::min(frames, stopFadeLeft_);
  renderBlock(sample, out, n, control, true);
  for (int i = 0; i < n; ++i) {
    float const gain = float(stopFadeLeft_ - 1 - i) / float(kStopFadeFrames);
    out[2 * i] *= gain;
    out[2 * i + 1] *= gain;
  }
  std::fill(out + size_t(n) * 2, out + size_t(frames) * 2, 0.0f);
  stopFadeLeft_ -= n;
  filterBlock(out, frames);
  // Faded out: now the stop's rewind and filter clear.
  if (stopFadeLeft_ == 0) takeRequests();
}

bool QVSamplerPlayer::renderBlock(Sample const& sample, float* out, int frames, uint64_t control, bool fadingOut) {
  double const speed = speed_.load(std::memory_order_relaxed);
  usedSpeed_.store(speed, std::memory_order_relaxed);
  bool const looping = looping_.load(std::memory_order_relaxed) != 0;
  int const length = sample.length;
  double const last = double(length - 1);
  float const* data = sample.frames.get();
  double position = position_.load(std::memory_order_relaxed);

  for (int i = 0; i < frames; ++i) {
    if (position > last || position < 0.0) {
      bool const pastEnd = position > last;
      if (!looping) {
        std::fill(out + size_t(i) * 2, out + size_t(frames) * 2, 0.0f);
        if (fadingOut) {
          position_.store(position, std::memory_order_relaxed);
        } else {
          endOneShot(control, pastEnd ? 0.0 : last);
        }
        return false;
      }
      position = pastEnd ? 0.0 : last;
    }
    int const g = int(position);
    float const t = float(position - double(g));
    int const next = g + 1 < length ? g + 1 : 0;
    out[2 * i] = data[2 * g] * (1.0f - t) + data[2 * next] * t;
    out[2 * i + 1] = data[2 * g + 1] * (1.0f - t) + data[2 * next + 1] * t;
    position += speed;
  }
  position_.store(position, std::memory_order_relaxed);
  return true;
}

void QVSamplerPlayer::endOneShot(uint64_t control, double restartAt) {
  position_.store(restartAt, std::memory_order_relaxed);
  uint64_t expected = control;
  // Fails when a GUI thread started, stopped or moved the slot during this block: its request
  // stands and is taken at the next block.
  if (!control_.compare_exchange_strong(expected, control & ~kPlayingBit, std::memory_order_acq_rel,
                                        std::memory_order_relaxed)) {
    return;
  }
  if (EndCallback callback = onSampleEnd_.load(std::memory_order_acquire)) callback(0, slotIndex_, -1);
}

void QVSamplerPlayer::filterBlock(float* out, int frames) {
  if (filterChanged_.load(std::memory_order_relaxed) && filterChanged_.exchange(false, std::memory_order_acquire)) {
    filter_->change_frequency(filterFrequency_.load(std::memory_order_relaxed),
                              filterLowPass_.load(std::memory_order_relaxed) ? 1 : 0,
                              filterResonance_.load(std::memory_order_relaxed));
  }
  if (filterFrequency_.load(std::memory_order_relaxed) <= 0.0f) return;
  filter_->process_CutOff_Filter(reinterpret_cast<float(*)[2205][2]>(out), 4 * frames);
}
