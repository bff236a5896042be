// One second-order IIR section designed by the Audio EQ Cookbook formulas at 44100 Hz.
// Not thread-safe: the thread that runs it designs it, or the design happens while nothing
// runs it. Redesigning keeps the state, so a filter can be moved without a click.
#pragma once

class Biquad {
 public:
  enum Type : int {
    kLowPass = 1,
    kHighPass = 2,
    kBandPassSkirt = 3,  // constant skirt gain: peak gain Q
    kBandPassPeak = 4,   // constant 0 dB peak
    kNotch = 5,
    kAllPass = 6,
    kPeaking = 7,
    kLowShelf = 8,
    kHighShelf = 9,
  };

  Biquad();  // band-pass with 0 dB peak at 1700 Hz, Q 1

  // The cookbook design in double precision, not normalised (a0 as designed), for filters
  // that keep their own state; types outside 1..9 give nothing (false).
  struct Design {
    double b0, b1, b2, a0, a1, a2;
  };
  static bool design(double freq, double dBgain, double Q, int type, Design& out);

  // Any type outside 1..9 keeps the previous coefficients.
  void calcCoeffs(float freq, float dBgain, float Q, int type);
  // In place on `count` samples starting at `offset`, `stride` apart.
  void process(float* samples, int count, int offset, int stride);
  void resetState();

  float a0 = 1, a1 = 0, a2 = 0, b0 = 1, b1 = 0, b2 = 0;

 private:
  float freq_ = 0, dBgain_ = 0, Q_ = 1;
  int type_ = 0;
  float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};
