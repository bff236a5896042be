// The timecode carrier frequency tracker: per hop of input, the playing speed (1.0 at the
// nominal carrier, negative backwards), a level between 0 and 1 from the carrier's power, and
// the spread of the recent peak bins. The stereo input is one complex signal (left real, right
// imaginary), so the sign of the frequency gives the direction.
//
// Threads: built and configured on a control thread; ProcessFloatBuffer runs on the audio
// thread, in place on the caller's buffers, and never allocates or locks.
#pragma once

#include <array>

#include "dsp/timecode/CBJShelfEQ.h"
#include "dsp/timecode/CFFTFreqTerp.h"
#include "dsp/timecode/CHalfBandDecimatorStereo.h"
#include "dsp/timecode/CMyArcTanApprox.h"
#include "dsp/timecode/CRunningMedian.h"

class CVinylFreqTrack {
 public:
  CVinylFreqTrack(double rate, long hop, long maxStages, bool warmUp, double freqScaler);

  // Decimates and filters left/right in place, then writes one speed, level and spread per
  // completed hop; `count` gets the number of hops.
  long ProcessFloatBuffer(float* left, float* right, long n, double* speeds, double* levels, double rate,
                          long* spreads, long& count);

  void SetSensitivity(double value) { sensitivity_ = value; }
  void SetPowerThreshold(double dB) { powerThreshold_ = dB; }
  void SetLoShelfGain(double gain);
  void SetLoShelfCutoff(double hz);
  void ClearState();
  void SetDecimationStagesHopSizeFiltLengUseMedi(long stages, long hop, long medianLength, bool useFreqMedian);

  long GetHopSize() const { return analysis_.hop(); }
  long GetDecimationStages() const { return decimator_.stages(); }
  double GetFreqScaler() const { return freqScaler_; }
  void SetFreqScaler(double scaler) { freqScaler_ = scaler; }
  double GetSensitivity() const { return sensitivity_; }
  double GetPowerThreshold() const { return powerThreshold_; }
  double GetShelfTap() const { return shelves_[0].tap(); }
  long GetLevelMedianLength() const { return levelMedianLength_; }

 private:
  double levelFor(double meanPower) const;
  double smoothLevelPower(double power);

  CMyArcTanApprox approx_;
  CHalfBandDecimatorStereo decimator_;
  CFFTFreqTerp analysis_;
  CThreePointMedian<double> levelMedian3_;
  CFivePointMedian<double> levelMedian5_;
  long levelMedianLength_ = 5;
  std::array<CBJShelfEQ, 4> shelves_;  // left, left, right, right
  double rate_;
  long maxStages_;
  double freqScaler_;
  double sensitivity_ = 10.0;
  double powerThreshold_ = 0.0;
  double shelfCutoffHz_ = 100.0;
  bool warmUp_;
  bool ready_ = true;
};
