// A stereo linear-interpolation resampler with a running phase, used by the demodulator to
// bring the timecode back to its nominal speed. Processing writes into the caller's arrays.
#pragma once

class CStereoLinTerp {
 public:
  // Resamples n samples by 1 / ratio into outL/outR; returns the samples written (at most
  // n / ratio + 1).
  long process(const float* inL, const float* inR, long n, double ratio, float* outL, float* outR) {
    long written = 0;
    for (long i = 0; i < n; ++i) {
      prevL_ = curL_;
      prevR_ = curR_;
      curL_ = inL[i];
      curR_ = inR[i];
      while (phase_ < 1.0) {
        outL[written] = float(prevL_ + phase_ * (curL_ - prevL_));
        outR[written] = float(prevR_ + phase_ * (curR_ - prevR_));
        ++written;
        phase_ += ratio;
      }
      phase_ -= 1.0;
    }
    return written;
  }
  void clear() { *this = CStereoLinTerp(); }
  double phase() const { return phase_; }

 private:
  double phase_ = 0.0;
  double prevL_ = 0.0, prevR_ = 0.0, curL_ = 0.0, curR_ = 0.0;
};
