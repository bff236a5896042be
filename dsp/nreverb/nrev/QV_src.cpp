/*
 * Converts stereo blocks between the base rate and an integer multiple of it, each channel with
 * its own filter or converter state. setSRCFactor builds the chosen method and, for libsamplerate,
 * primes it and measures its delay; usrc and dsrc then branch in the same order on factor and
 * method, so a block must pass both with the same settings. libsamplerate may return more or fewer
 * frames than a block needs, so its output goes through queues: feed appends, take removes the
 * frames asked for, and prime sets the starting level.
 */
#include "dsp/nreverb/nrev/QV_src.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dsp/nreverb/nrev/QV_diag.h"

namespace {

// Output frames a libsamplerate converter keeps queued ahead of demand, so that the slight
// variation of its output count per call never starves a block.
constexpr long kQueueMargin = 32;
constexpr long kMinReserve = 4096;

}  // namespace

struct QV_src::Lsr {
  SRC_STATE* up[2] = {nullptr, nullptr};
  SRC_STATE* down[2] = {nullptr, nullptr};
  std::vector<float> upQueue[2], downQueue[2];
  double ratio = 1.0;

  ~Lsr() {
    for (int c = 0; c < 2; ++c) {
      if (up[c] != nullptr) src_delete(up[c]);
      if (down[c] != nullptr) src_delete(down[c]);
    }
  }

  // Sizes each queue for one oversampled block plus the margin and feed's spare room: 512 frames
  // at factor 2 count as 4096 and give 4096 x 2 + 128 + 64 = 8384 floats. Capacity only grows.
  void reserve(long frames, long factor) {
    long const n = std::max(frames, kMinReserve) * factor + 4 * kQueueMargin + 64;
    for (int c = 0; c < 2; ++c) {
      if (static_cast<long>(upQueue[c].capacity()) < n) upQueue[c].reserve(static_cast<size_t>(n));
      if (static_cast<long>(downQueue[c].capacity()) < n) downQueue[c].reserve(static_cast<size_t>(n));
    }
  }

  // Runs `frames` input frames through the converter, appending its output to the queue.
  static void feed(SRC_STATE* state, double ratio, float const* in, long frames, std::vector<float>& queue) {
    long used = 0;
    while (used < frames) {
      size_t const old = queue.size();
      // An estimate with 16 spare frames: 64 frames at ratio 2 get room for 144. The queue is cut
      // back below to what was really produced.
      long const room = std::max<long>(16, static_cast<long>(std::ceil((frames - used) * ratio)) + 16);
      queue.resize(old + static_cast<size_t>(room));
      SRC_DATA data{};
      data.data_in = in + used;
      data.input_frames = frames - used;
      data.data_out = queue.data() + old;
      data.output_frames = room;
      data.src_ratio = ratio;
      if (src_process(state, &data) != 0) {
        queue.resize(old);
        return;
      }
      queue.resize(old + static_cast<size_t>(data.output_frames_gen));
      // The converter may use just part of the input, so the loop resumes after it; a pass that
      // neither reads nor writes ends it, or it would spin forever.
      used += data.input_frames_used;
      if (data.input_frames_used == 0 && data.output_frames_gen == 0) return;
    }
  }

  // Takes `frames` frames from the front of the queue; a short queue is padded with zeros in
  // front, which keeps the stream in order.
  static void take(std::vector<float>& queue, float* out, long frames) {
    long const have = std::min(frames, static_cast<long>(queue.size()));
    // With 100 frames wanted and 90 queued, 10 zeros come first and the 90 follow.
    long const pad = frames - have;
    std::fill(out, out + pad, 0.0f);
    std::copy(queue.begin(), queue.begin() + have, out + pad);
    queue.erase(queue.begin(), queue.begin() + have);
  }

  // Resets both directions and runs silence through until 32 frames are queued. These frames delay
  // the signal, so the measured latency includes them; the guard ends the loop if a converter
  // yields nothing.
  void prime(double upRatio) {
    static float const zeros[64] = {};
    for (int c = 0; c < 2; ++c) {
      src_reset(up[c]);
      src_reset(down[c]);
      upQueue[c].clear();
      downQueue[c].clear();
      for (int guard = 0; guard < 1000 && static_cast<long>(upQueue[c].size()) < kQueueMargin; ++guard)
        feed(up[c], upRatio, zeros, 64, upQueue[c]);
      for (int guard = 0; guard < 1000 && static_cast<long>(downQueue[c].size()) < kQueueMargin; ++guard)
        feed(down[c], 1.0 / upRatio, zeros, 64, downQueue[c]);
    }
  }
};

QV_src::QV_src() = default;

QV_src::~QV_src() { releaseLsr(); }

void QV_src::releaseLsr() {
  delete lsr_;
  lsr_ = nullptr;
}

long QV_src::setSRCFactor(long factor, long converter) {
  double const ratio = static_cast<double>(factor);
  if (factor < 1 || src_is_valid_ratio(ratio) == 0) {
    std::fprintf(stderr, "libsamplerate: Sample rate change out of valid range:%ld\n", factor);
    return factor_;
  }
  if (QV_diag::tracing()) std::fprintf(stderr, "libsamplerate: ratio = %f converter_type = %ld\n", ratio, converter);

  Lsr* fresh = nullptr;
  bool const libsamplerate = factor > 1 && converter != kSampleAndHold && converter != kZeroStuffIIR1 &&
                             converter != kZeroStuffBiquad;
  if (libsamplerate) {
    // The new set is complete before the old one is released, so a failed creation leaves the
    // previous converter working.
    fresh = new Lsr;
    fresh->ratio = ratio;
    for (int c = 0; c < 2; ++c) {
      int error = 0;
      fresh->up[c] = src_new(static_cast<int>(converter), 1, &error);
      if (fresh->up[c] != nullptr) fresh->down[c] = src_new(static_cast<int>(converter), 1, &error);
      if (fresh->down[c] == nullptr) {
        char const* name = src_get_name(static_cast<int>(converter));
        std::fprintf(stderr, "src_new(): %s|%s.\n\n", src_strerror(error), name != nullptr ? name : "");
        delete fresh;
        return factor_;
      }
    }
  }

  releaseLsr();
  lsr_ = fresh;
  factor_ = factor;
  converter_ = converter;
  latency_ = 0;
  // The oversampled rate in units of half the base rate: factor 4 gives 8, and the 1.0 passed
  // below is half the base rate.
  float const fs = static_cast<float>(2 * factor);
  for (int c = 0; c < 2; ++c) {
    iirUp_[c].setLPF_BW(1.0f, fs);
    iirDown_[c].setLPF_BW(1.0f, fs);
    if (factor > 1) {
      biquadUp_[c].setLPF(1.0f, 1.0f, fs);
      biquadDown_[c].setLPF(1.0f, 1.0f, fs);
    }
  }
  if (lsr_ != nullptr) {
    reserve(kMinReserve);
    std::fprintf(stderr, "filling SRC:\n");
    lsr_->prime(ratio);
    // The delay of the whole up/down chain, measured with an impulse at the base rate.
    long const probe = 512;
    std::vector<float> in(static_cast<size_t>(probe), 0.0f), over(static_cast<size_t>(probe * factor)),
        out(static_cast<size_t>(probe));
    in[0] = 1.0f;
    // Both channels use the same arrays: channel 1 overwrites channel 0 with the same values, as
    // both were primed alike.
    usrc(in.data(), in.data(), over.data(), over.data(), probe);
    dsrc(over.data(), over.data(), out.data(), out.data(), probe);
    long peak = 0;
    for (long i = 1; i < probe; ++i) {
      if (std::fabs(out[static_cast<size_t>(i)]) > std::fabs(out[static_cast<size_t>(peak)])) peak = i;
    }
    latency_ = peak;
    std::fprintf(stderr, "latency: %ld/%ld,%ld\n", latency_, factor_, converter_);
    lsr_->prime(ratio);
  }
  // Clears the filters and refills the queues, so nothing of the impulse reaches the first real
  // block.
  mute();
  return factor_;
}

void QV_src::reserve(long frames) {
  if (lsr_ != nullptr) lsr_->reserve(frames, factor_);
}

void QV_src::mute() {
  for (int c = 0; c < 2; ++c) {
    iirUp_[c].mute();
    iirDown_[c].mute();
    biquadUp_[c].mute();
    biquadDown_[c].mute();
  }
  if (lsr_ != nullptr) lsr_->prime(static_cast<double>(factor_));
}

void QV_src::stuff(float const* in, float* out, long frames, int c) {
  // Zeros between samples cut the average level by the factor; the gain makes up for it: 0.5 at
  // factor 4 becomes 2, 0, 0, 0, still averaging 0.5.
  float const gain = static_cast<float>(factor_);
  for (long i = 0; i < frames; ++i) {
    for (long k = 0; k < factor_; ++k) {
      float const x = k == 0 ? in[i] * gain : 0.0f;
      out[i * factor_ + k] = converter_ == kZeroStuffIIR1 ? iirUp_[c].process(x) : biquadUp_[c].process(x);
    }
  }
}

void QV_src::decimate(float const* in, float* out, long frames, int c) {
  for (long i = 0; i < frames; ++i) {
    float y = 0.0f;
    // Each oversampled sample runs through the filter to keep its state right, though only the
    // output at k = 0, where stuff put the input, is kept.
    for (long k = 0; k < factor_; ++k) {
      float const x = in[i * factor_ + k];
      float const f = converter_ == kZeroStuffIIR1 ? iirDown_[c].process(x) : biquadDown_[c].process(x);
      if (k == 0) y = f;
    }
    out[i] = y;
  }
}

void QV_src::usrc(float const* inL, float const* inR, float* outL, float* outR, long frames) {
  float const* in[2] = {inL, inR};
  float* out[2] = {outL, outR};
  for (int c = 0; c < 2; ++c) {
    if (factor_ == 1) {
      std::memmove(out[c], in[c], sizeof(float) * static_cast<size_t>(frames));
    } else if (lsr_ != nullptr) {
      Lsr::feed(lsr_->up[c], lsr_->ratio, in[c], frames, lsr_->upQueue[c]);
      Lsr::take(lsr_->upQueue[c], out[c], frames * factor_);
    } else if (converter_ == kSampleAndHold) {
      for (long i = frames - 1; i >= 0; --i) {
        float const x = in[c][i];
        for (long k = factor_ - 1; k >= 0; --k) out[c][i * factor_ + k] = x;
      }
    } else {
      stuff(in[c], out[c], frames, c);
    }
  }
}

void QV_src::dsrc(float const* inL, float const* inR, float* outL, float* outR, long frames) {
  float const* in[2] = {inL, inR};
  float* out[2] = {outL, outR};
  for (int c = 0; c < 2; ++c) {
    if (factor_ == 1) {
      std::memmove(out[c], in[c], sizeof(float) * static_cast<size_t>(frames));
    } else if (lsr_ != nullptr) {
      Lsr::feed(lsr_->down[c], 1.0 / lsr_->ratio, in[c], frames * factor_, lsr_->downQueue[c]);
      Lsr::take(lsr_->downQueue[c], out[c], frames);
    } else if (converter_ == kSampleAndHold) {
      // Takes the first of each group: at factor 4, frame 2 reads sample 8.
      for (long i = 0; i < frames; ++i) out[c][i] = in[c][i * factor_];
    } else {
      decimate(in[c], out[c], frames, c);
    }
  }
}
