// The three-band equaliser of every deck and microphone strip: the signal is split into low,
// mid and high bands by Linkwitz-Riley crossovers (CIIRFilterLR, run together as
// CIIRFilterLRBank) and summed again with one smoothed gain per band. The bands add up flat,
// so at 0 dB the equaliser colours nothing, and a kill takes its band out by 60 dB and more. A
// gain change glides over 220 sample values (110 frames), so a kill never clicks.
//
// Threads: setparam comes from GUI threads and only stores the band's dB and its new ramp
// target; the audio thread starts the ramp at its next block. start, stop and clear are
// control calls. process runs on the audio thread, in place, in pieces of at most
// kMaxEffectFrames (the band buffers are sized once here).
#pragma once

#include <atomic>
#include <memory>

#include "dsp/effects/CEffect.h"
#include "dsp/filters/Biquad.h"
#include "dsp/filters/CIIRFilterLRBank.h"

class CEffectEqualizerIIR : public CEffect {
 public:
  CEffectEqualizerIIR(void* owner, QVAudioSignalSource* source);

  void start() override;
  void clear() override;
  int allowdrywetmix() override { return 0; }
  void process(float (*samples)[2], int frames, float bpm) override;

  // Parameters 1 low, 2 mid, 3 high, in dB; below -34 is a kill (-100 dB).
  void setparam(int parameter, int value) override;
  // 1000 for parameter 0: the equaliser is always on.
  int getparam(int parameter) override;

  float bandGainDb(int band) const { return bandDb_[band].load(std::memory_order_relaxed); }

 private:
  static constexpr int kBands = 3;
  // Sample values (left and right count apart) a gain change takes.
  static constexpr int kRampSteps = 220;

  std::atomic<float> bandDb_[kBands];
  // Designed to follow the band gains for a display; the processing never runs them.
  Biquad idle_[kBands][2];
  CIIRFilterLRBank split_;
  // The bank's outputs: the all-pass sum of the three bands, then mid and high.
  std::unique_ptr<float[]> bandBuffer_[kBands];

  // Ramp of each band: 10^(dB/20) + 1, so the ramp never passes through 0.
  std::atomic<double> requestedTarget_[kBands];
  double multiplier_[kBands];
  double target_[kBands];
  double current_[kBands];
  float applied_[kBands];
};
