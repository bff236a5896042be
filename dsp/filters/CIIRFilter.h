// CIIRFilter: the resonant low- or high-pass filter of the cut-off effect and the sampler
// slots (four biquads, two in series per channel: the first carries the resonance Q, the
// second is a plain Butterworth section, so the resonance is heard once and the default
// Q of 0.707 gives a flat fourth-order response), and a
// separate six-pole Chebyshev filter for the mono analysis blocks of the older tempo detector.
//
// Threads: change_frequency may come from any thread at any time; it only stores the new
// settings and raises the changed flag, and the thread that runs the filter redesigns it at
// the start of its next block. Everything else (processing, clear) belongs to the one thread
// that runs the filter: the audio thread for the cut-off filter, the detector's analysis
// thread for the Chebyshev filter. Nothing here allocates after construction.
#pragma once

#include <atomic>

#include "dsp/filters/Biquad.h"

class CIIRFilter {
 public:
  // Largest Chebyshev block, in samples: the work arrays hold one more.
  static constexpr int kMaxBpmSamples = 8820;

  CIIRFilter();

  // freq -1 switches the cut-off filter off. Q is the ripple in percent for the Chebyshev one.
  void change_frequency(float freq, int lowpass, float Q);
  void clear();

  // Stereo, in place. `count` is four times the frame count.
  void process_CutOff_Filter(float (*samples)[2205][2], int count);
  // Mono, in place, `count` samples (at most kMaxBpmSamples; larger blocks stay unchanged).
  // The state carries across calls only when every call uses the same count.
  void process_BPM_Filter(float (*samples)[8824], int count);
  // Forgets the Chebyshev filter's past inputs and outputs: the next block starts from silence.
  void clearBpmState();

  // Designs the three Chebyshev sections; fc is the cut-off as a fraction of the rate.
  void calculate_CHEBYSHEV_COEFFICIENTS(float fc, int lowpass, float ripple);

  struct ChebyshevSection {
    float a0, a1, a2, b1, b2;
  };
  ChebyshevSection const& chebyshevSection(int index) const { return chebyshev_[index]; }

  // One section of the cut-off filter: both channels share the designs, each keeps its state.
  struct Section {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // divided by the cookbook's a0
    void design(float freq, float Q, int type);
  };
  struct SectionState {
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  };

 private:
  ChebyshevSection chebyshev_[3] = {};
  std::atomic<int> changed_{1};
  std::atomic<int> lowpass_{1};
  std::atomic<float> frequency_{19000.0f};
  std::atomic<float> Q_{0.5f};
  float savedInputs_[3][2] = {};  // per section: in[n-1], in[n-2] of the previous call
  float input_[kMaxBpmSamples + 1] = {};
  float output_[3][kMaxBpmSamples + 1] = {};
  void resetCutOffState();
  Section resonant_, plain_;
  SectionState state_[4];  // left resonant, left plain, right resonant, right plain
};
