// The timecode symbol demodulator: per hop of the frequency tracker it resamples the delayed
// input to nominal speed, finds the symbol timing from a single-bin detector per channel,
// takes a 256-point complex spectrum of each symbol, forms one symbol per special bin from the
// left/right cross-spectrum, decodes the frame with a trellis code and turns the word into a
// position on the record.
//
// Threads: built and configured on a control thread (which also builds the trellis code);
// DemodSignalAndDecode runs on the audio thread and never allocates or locks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/timecode/CBinPhaseBump.h"
#include "dsp/timecode/CHalfBandDecimatorStereo.h"
#include "dsp/timecode/CRunningMedian.h"
#include "dsp/timecode/CStereoLinTerp.h"
#include "dsp/timecode/CTrellisCode.h"
#include "dsp/timecode/CWindowedDotProd.h"
#include "dsp/timecode/CZinvStereo.h"
#include "platform/dsp/fftw_complex_fft256.h"

class CVinylDemodDecode {
 public:
  static constexpr int kMaxSpecialBins = 11;
  static constexpr long kNoWord = -32767;
  static constexpr double kNoMetric = 10000.0;

  CVinylDemodDecode(long targetFFT, const float* hann256, const float* cosMod, const float* sinMod, long maxBlock,
                    double minResample, double maxResample, double rate, long constellation, long kind,
                    long relaxPeriod, long bitWidth, long bumpLength, long specialBinCount, const long* specialBins);

  // Per hop of `hopSize` samples (the last may be shorter): one word, metric and position in
  // hopWords/hopMetrics/hopPositions (-32767, 10000 and -1 when none). symbolI/symbolQ take
  // the last frame's symbols. Returns -1 (and does nothing) when hopCount x hopSize < n.
  long DemodSignalAndDecode(const float* left, const float* right, long n, const double* hopSpeeds,
                            const long* hopSpreads, double rate, long hopCount, long hopSize, long symbolStep,
                            double* symbolI, double* symbolQ, long& decodedGroups, long* hopWords,
                            double* hopMetrics, double* hopPositions, long& consumedHops);

  void ClearState();
  void SetWindowedDotProd(const float* cosMod, const float* sinMod);
  void SetDeciNumStages(long stages) { decimators_[0].setStages(int(stages)); decimators_[1].setStages(int(stages)); }
  long GetDeciNumStages() const { return decimators_[0].stages(); }
  long GetDemodState() const { return demodState_; }
  void SetDemodState(long state) { demodState_ = state; }
  double GetPositionVal() const { return lastPosition_; }
  void SetMaxErrMetric(double value, long which);
  double GetMaxErrMetric(long which) const { return which == 0 || which == 1 ? limits_[size_t(which)] : 0.0; }
  double GetDecodeErrorMetric() const { return decodeErrorMetric_; }
  long GetNumSpecialBins() const { return specialBinCount_; }
  const long* GetSpecialBins() const { return specialBins_.data(); }
  void SetSpecialBins(long count, const long* bins);
  void SetTCMRelaxPeriod(long period) { relaxPeriod_ = period; }
  long GetTCMRelaxPeriod() const { return relaxPeriod_; }
  // Builds the trellis code for the constellation (8 or 16) and kind; false (no code kept)
  // when that pair has none.
  bool SetTCMConstellationAndStateSize(long constellation, long kind);
  long GetTCMConstellation() const { return constellation_; }
  long GetTCMKind() const { return kind_; }
  const CTrellisCode* trellis() const { return trellis_.get(); }
  void SetTCMBitWidth(long width) { bitWidth_ = width; }
  long GetTCMBitWidth() const { return bitWidth_; }
  bool IsBitReversed() const { return bitReversed_; }
  void SetBitReversed(bool on) { bitReversed_ = on; }
  bool IsBitXOR() const { return bitXor_; }
  void SetBitXOR(bool on) { bitXor_ = on; }
  bool IsParityCheck() const { return parityCheck_; }
  void SetParityCheck(bool on) { parityCheck_ = on; }
  bool IsFixedAmplitude() const { return fixedAmplitude_; }
  void SetFixedAmplitude(bool on) { fixedAmplitude_ = on; }
  bool IsBitInterleaved() const { return bitInterleaved_; }
  void SetBitInterleaved(bool on) { bitInterleaved_ = on; }
  void SetTargetFFTSize(long size) { targetFFT_ = size > 0 ? size : 512; }
  long GetTargetFFTSize() const { return targetFFT_; }
  double GetMinResampRatio() const { return minResample_; }
  double GetMaxResampRatio() const { return maxResample_; }
  void SetMinMaxResampRatio(double minRatio, double maxRatio);
  void SetBinSpreadLimit(long limit) { spreadLimit_ = limit; }
  long GetBinSpreadLimit() const { return spreadLimit_; }

  // Bit operations over `count` words of `width` bits.
  static void bit_reverse(int64_t* words, long count, long width);
  static void bit_deinterleave(int64_t* words, long count, long width);
  static void bit_parity_check(const int64_t* words, int64_t* parity, long count, long width);

  // The symbol for one special bin from a 256-point complex spectrum (re, im) of left + i
  // right: the left/right cross-spectrum, scaled by the constellation's rule for `symbol`.
  // `amplitudeRatio` (when given) gets the left/right amplitude ratio at the bin.
  void formSymbol(const float* re, const float* im, long bin, long symbol, bool backwards, double& I, double& Q,
                  double* amplitudeRatio = nullptr) const;
  // Takes a decoded word (after the bit operations) with its metric and the symbol phase;
  // true when it became the position (GetPositionVal).
  bool acceptWord(int64_t word, double metric, bool parityAgrees, double phase, bool forwards);
  // A decoded word through the generation's bit switches (inversion, de-interleaving,
  // reversal, parity check and its shift).
  int64_t unpackWord(int64_t word, bool& parityAgrees) const;
  // The table code's frame: the 8 received symbols move up one place and three more are
  // built from the amplitude ratios (places 0, 9 and 10).
  static void extendTableSymbols(double* symbolI, double* symbolQ, const double* ratios);
  // The 16-QAM length for a left/right amplitude ratio r.
  static double qamLength(double r);

 private:
  void resetHop(long h, long* hopWords, double* hopMetrics, double* hopPositions);
  void runDetectors(long samples, long symbolStep, double speed, double* symbolI, double* symbolQ,
                    long& decodedGroups, bool& accepted);
  void decodeFrame(long symbolStep, double speed, double* symbolI, double* symbolQ, bool& accepted);

  platform_dsp::FftwComplexFFT256 fft_;
  std::array<float, 256> window_{}, re_{}, im_{};
  long targetFFT_;
  CZinvStereo symbolDelay_;
  long heldBack_ = 0;
  CWindowedDotProd detectors_[2];
  CBinPhaseBump bumps_[2];
  CStereoLinTerp resampler_;
  CHalfBandDecimatorStereo decimators_[2];
  CThreePointMedian<double> positionMedian_;
  std::vector<float> workL_, workR_;

  double minResample_, maxResample_, rateReference_;
  long maxBlock_;
  long constellation_ = 0, kind_ = 0;
  long relaxPeriod_, bitWidth_;
  long specialBinCount_ = 0;
  std::array<long, kMaxSpecialBins> specialBins_{};
  long spreadLimit_ = 2;
  bool bitReversed_ = false, bitXor_ = false, bitInterleaved_ = true, parityCheck_ = false, fixedAmplitude_ = false;
  std::array<double, 2> limits_{{0.2, 1.0}};

  long demodState_ = 0;
  double lastPosition_ = -1.0;
  double decodeErrorMetric_ = -1.0;
  int64_t lastWord_ = kNoWord;
  double lastMetric_ = kNoMetric;
  std::unique_ptr<CTrellisCode> trellis_;
  std::array<double, CTrellisCode::kMaxStates> metrics_{};
};
