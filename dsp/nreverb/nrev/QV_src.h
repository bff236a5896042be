// The oversampling converter of the reverb engine, stereo: up-samples the input by an integer
// factor before the network and down-samples its output after it. Factor 1 copies. Other
// factors use one of: 3 sample-and-hold, 100 zero-stuffing with a first-order low-pass,
// 101 zero-stuffing with a biquad low-pass, any other kind a libsamplerate converter of that
// type (whose delay is measured when it is set up and reported by getLatency).
//
// Set up on a control thread (setSRCFactor, reserve); usrc/dsrc/mute run on the thread that
// drives the engine and never allocate once reserve has covered the block. Above factor 1
// the outputs must be other arrays than the inputs.
#pragma once

#include <vector>

#include "dsp/nreverb/nrev/QV_biquad.h"
#include "dsp/nreverb/nrev/QV_iir_1st.h"

class QV_src {
 public:
  static constexpr long kSampleAndHold = 3;
  static constexpr long kZeroStuffIIR1 = 100;
  static constexpr long kZeroStuffBiquad = 101;

  QV_src();
  ~QV_src();
  QV_src(QV_src const&) = delete;
  QV_src& operator=(QV_src const&) = delete;

  // Returns the factor in use: the previous one when the ratio is refused or the converter
  // cannot be created.
  long setSRCFactor(long factor, long converter);
  long getSRCFactor() const { return factor_; }
  long getConverterType() const { return converter_; }
  long getLatency() const { return latency_; }
  // Room for blocks of up to `frames` frames at the base rate.
  void reserve(long frames);
  void mute();

  // `frames` base-rate frames in, frames x factor out.
  void usrc(float const* inL, float const* inR, float* outL, float* outR, long frames);
  // frames x factor oversampled frames in, `frames` out.
  void dsrc(float const* inL, float const* inR, float* outL, float* outR, long frames);

 private:
  struct Lsr;  // libsamplerate states and their output queues
  void releaseLsr();
  void stuff(float const* in, float* out, long frames, int channel);
  void decimate(float const* in, float* out, long frames, int channel);

  long factor_ = 1;
  long converter_ = kZeroStuffBiquad;
  long latency_ = 0;
  // Per channel: up-sampling and down-sampling filters.
  QV_iir_1st iirUp_[2], iirDown_[2];
  QV_biquad biquadUp_[2], biquadDown_[2];
  Lsr* lsr_ = nullptr;
};
