// The timecode tracker's spectral analysis: every hop, a 256-point complex spectrum of the last
// 256 samples (left real, right imaginary, no window), its mean power, the peak bin (negative
// above 128, so the sign is the direction), smoothed by a median over 3 or 5 spectra, and the
// peak's fractional bin. Owned by CVinylFreqTrack; everything is allocated when built.
#pragma once

#include <array>

#include "dsp/timecode/CRunningMedian.h"
#include "platform/dsp/fftw_complex_fft256.h"

class CFFTFreqTerp {
 public:
  static constexpr int kSize = 256;
  static constexpr int kWarmUpSpectra = 5;

  struct Result {
    double frequencyBins;
    double meanPower;
    long spread;
  };

  void setHop(long hop) { hop_ = hop < 1 ? 1 : (hop > kSize ? kSize : hop); }
  long hop() const { return hop_; }
  void setMedianLength(long length);
  void useMedian(bool use) { useMedian_ = use; }
  void SetWinTick(int tick) { winTick_ = tick; }
  void clear();

  // Consumes samples up to the next hop; returns how many, and sets `produced` when a
  // spectrum was analysed into `result` (spread left as it was during the warm-up).
  long AnalyzeBuffer(const float* left, const float* right, long n, bool& produced, Result& result);

 private:
  struct Spectrum {
    std::array<float, kSize> re{};
    std::array<float, kSize> im{};
  };
  void analyse(Result& result);
  long medianPeak(long peak, long& spread);

  platform_dsp::FftwComplexFFT256 fft_;
  std::array<float, kSize> ringL_{}, ringR_{}, orderedL_{}, orderedR_{};
  long write_ = 0;
  long sinceHop_ = 0;
  long hop_ = 32;
  int winTick_ = 0;
  bool useMedian_ = true;
  long medianLength_ = 5;
  CThreePointMedian<long> median3_;
  CFivePointMedian<long> median5_;
  std::array<Spectrum, 3> spectra_{};  // current, previous, the one before
  int current_ = 0;
};
