// One band of the channel equaliser's three-way split: Linkwitz-Riley crossovers of the 8th
// order (48 dB per octave) at kLowMidHz and kMidHighHz. Low is the low-pass of the first
// crossover followed by the all-pass that the second crossover's two halves add up to; mid
// and high are the first crossover's high-pass followed by the second crossover's low- or
// high-pass. The three bands therefore add up to two all-passes in series: at equal gains the
// equaliser is flat in magnitude at every frequency, and a killed band is gone (60 dB and
// more) from 1.25 octaves past its crossovers.
//
// Runs on interleaved stereo with a state per channel, in double precision (poles this low at
// 44100 Hz need it). The thread that runs it owns it; it never allocates.
#pragma once

class CIIRFilterLR {
 public:
  enum Band : int { kLow = 0, kMid = 1, kHigh = 2 };
  static constexpr double kLowMidHz = 300.0;
  static constexpr double kMidHighHz = 4000.0;
  static constexpr int kMaxSections = 8;

  explicit CIIRFilterLR(int band);

  // `count` interleaved samples (2 x frames) from source into destination; the two may be the
  // same buffer. A state that a NaN or infinite input has spoiled starts again from silence
  // at the next call.
  void process(float const* source, float* destination, int count);
  void resetState();

  int band() const { return band_; }

 private:
  struct Section {
    double b0, b1, b2, a1, a2;  // normalised: a0 = 1
  };

  int band_;
  int sections_ = 0;
  Section section_[kMaxSections] = {};
  double state_[2][2 * kMaxSections] = {};  // per channel: the two delays of each section
};
