// A damped feedback comb of the reverb network: the delayed sample passes a one-pole low-pass
// (damp) before it is fed back with gain g. Sized on a control thread; processed by one thread.
#pragma once

#include <algorithm>
#include <vector>

#include "dsp/base/RingPrefetch.h"
#include "dsp/nreverb/nrev/QV_utils.h"

class QV_diag;

class QV_comb {
 public:
  explicit QV_comb(QV_diag* diag = nullptr) : diag_(diag) {}

  void setsize(long size);  // at least 1
  long getsize() const { return static_cast<long>(buffer_.size()); }
  void setfeedback(float g) { feedback_ = g; }
  float getfeedback() const { return feedback_; }
  void setdamp(float d) {
    damp1_ = d;
    damp2_ = 1.0f - d;
  }
  float getdamp() const { return damp1_; }
  void mute();

  float process(float input) {
    float const output = QV_utils::undenormal(buffer_[index_]);
    store_ = QV_utils::undenormal(output * damp2_ + store_ * damp1_);
    buffer_[index_] = input + store_ * feedback_;
    if (++index_ >= static_cast<long>(buffer_.size())) index_ = 0;
    return output;
  }
  float operator()(float input) { return process(input); }
  // Hints the cache with the stretch of the line the next `frames` frames go through.
  void prefetch(long frames) const {
    ring_prefetch::forWriting(buffer_.data(), static_cast<long>(buffer_.size()), index_, frames);
  }

  // A bank of combs fed the same input, over a block: sum[i] is the sum of the combs' outputs
  // for in[i], added in the bank's order, exactly as `process` comb by comb and frame by frame
  // would give (sum may be in). Within runs that no line wraps in, each comb's output is a value
  // written a whole line earlier, so reading the lines, feeding them and summing go in vectors;
  // only the damping filters run frame by frame, side by side so that their chains overlap.
  template <int N>
  static void processBank(QV_comb (&combs)[N], float const* in, float* sum, long frames) {
    processBank(combs, in, sum, frames, [](long) {});
  }
  // The same, where makeInput(i) stores in[i], frame after frame, inside the damping filters'
  // loop and before the frame is fed: a serial input filter then overlaps with the combs'
  // chains instead of running a loop of its own.
  template <int N, typename MakeInput>
  static void processBank(QV_comb (&combs)[N], float const* in, float* sum, long frames, MakeInput makeInput);

 private:
  QV_diag* diag_;
  std::vector<float> buffer_ = std::vector<float>(1, 0.0f);
  float feedback_ = 0.0f;
  float store_ = 0.0f;
  float damp1_ = 0.0f, damp2_ = 1.0f;
  long index_ = 0;
};

// The vector passes of the bank, one comb's run at a time.
namespace QV_combRun {
// out[i] = the line's value read back (QV_utils::undenormal).
void read(float const* line, float* out, long frames);
// line[i] = in[i] + damped[i] * feedback.
void feed(float* line, float const* in, float const* damped, float feedback, long frames);
// sum[i] += out[i].
void add(float* sum, float const* out, long frames);
}  // namespace QV_combRun

template <int N, typename MakeInput>
void QV_comb::processBank(QV_comb (&combs)[N], float const* in, float* sum, long frames, MakeInput makeInput) {
  // The run's outputs and damped values of every comb stay on the stack: a few kilobytes.
  constexpr long kRun = 64;
  float out[N][kRun], damped[N][kRun];
  float* line[N];
  long size[N], index[N];
  float store[N], feedback[N], damp1[N], damp2[N];
  for (int c = 0; c < N; ++c) {
    line[c] = combs[c].buffer_.data();
    size[c] = static_cast<long>(combs[c].buffer_.size());
    index[c] = combs[c].index_;
    store[c] = combs[c].store_;
    feedback[c] = combs[c].feedback_;
    damp1[c] = combs[c].damp1_;
    damp2[c] = combs[c].damp2_;
  }
  for (long done = 0; done < frames;) {
    long run = std::min(frames - done, kRun);
    for (int c = 0; c < N; ++c) run = std::min(run, size[c] - index[c]);
    for (int c = 0; c < N; ++c) QV_combRun::read(line[c] + index[c], out[c], run);
    for (long i = 0; i < run; ++i) {
      makeInput(done + i);
      // Unrolled, the combs' stores stay in registers.
#pragma GCC unroll 16
      for (int c = 0; c < N; ++c) {
        store[c] = QV_utils::undenormal(out[c][i] * damp2[c] + store[c] * damp1[c]);
        damped[c][i] = store[c];
      }
    }
    for (int c = 0; c < N; ++c) QV_combRun::feed(line[c] + index[c], in + done, damped[c], feedback[c], run);
    std::fill_n(sum + done, run, 0.0f);
    for (int c = 0; c < N; ++c) QV_combRun::add(sum + done, out[c], run);
    done += run;
    for (int c = 0; c < N; ++c) {
      index[c] += run;
      if (index[c] >= size[c]) index[c] = 0;
    }
  }
  for (int c = 0; c < N; ++c) {
    combs[c].index_ = index[c];
    combs[c].store_ = store[c];
  }
}
