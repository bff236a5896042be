/*
 * Turns stereo blocks into speed, level and spread readings. Each decimation stage halves the
 * sample rate, two shelves in series then filter each channel, and the analysis cuts the result
 * into hops. Filters, medians and analysis carry state from call to call, so blocks must arrive in
 * order; ClearState drops that state. A change of stage count needs a new SetLoShelfCutoff
 * afterwards.
 */
#include "dsp/timecode/CVinylFreqTrack.h"

#include <algorithm>
#include <cmath>

CVinylFreqTrack::CVinylFreqTrack(double rate, long hop, long maxStages, bool warmUp, double freqScaler)
    : rate_(rate), maxStages_(maxStages), freqScaler_(freqScaler), warmUp_(warmUp) {
  analysis_.setHop(hop);
  analysis_.setMedianLength(5);
  analysis_.useMedian(true);
  ClearState();
}

void CVinylFreqTrack::SetLoShelfGain(double gain) {
  for (auto& shelf : shelves_) shelf.setGain(gain);
}

void CVinylFreqTrack::SetLoShelfCutoff(double hz) {
  shelfCutoffHz_ = hz;
  // The shelves run after decimation, so the tap is worked out for the reduced rate: 44100 Hz with
  // one stage gives 22050.
  double tap = CBJShelfEQ::tapWeight(hz, rate_ / double(1L << decimator_.stages()));
  for (auto& shelf : shelves_) shelf.setTap(tap);
}

void CVinylFreqTrack::ClearState() {
  analysis_.clear();
  if (!warmUp_) analysis_.SetWinTick(7);
  levelMedian3_.clear();
  levelMedian5_.clear();
  decimator_.clear();
  for (auto& shelf : shelves_) shelf.clear();
}

void CVinylFreqTrack::SetDecimationStagesHopSizeFiltLengUseMedi(long stages, long hop, long medianLength,
                                                                bool useFreqMedian) {
  // A refused stage count leaves the hop and median lengths unchanged too.
  if (stages < 0 || stages > maxStages_) return;
  ready_ = false;
  decimator_.setStages(int(stages));
  analysis_.setHop(hop);
  analysis_.setMedianLength(medianLength);
  analysis_.useMedian(useFreqMedian);
  if (medianLength == 3 || medianLength == 5) {
    levelMedianLength_ = medianLength;
    levelMedian3_.clear();
    levelMedian5_.clear();
  }
  ready_ = true;
}

double CVinylFreqTrack::smoothLevelPower(double power) {
  return levelMedianLength_ == 3 ? levelMedian3_.filter(power) : levelMedian5_.filter(power);
}

double CVinylFreqTrack::levelFor(double meanPower) const {
  double p = std::max(meanPower, 1e-16);
  double u = 10.0 * std::log10(p) - powerThreshold_;
  // Above the threshold the curve is ten times steeper. With a threshold of -30 dB and sensitivity
  // 2, -40 dB gives about 0.016, -30 dB gives 0.5 and -29 dB about 0.984.
  if (u > 0.0) u *= 10.0;
  double level = approx_.approx_arctan(u * sensitivity_) * 0.318309886183791 + 0.5;
  return std::min(level, 1.0);
}

long CVinylFreqTrack::ProcessFloatBuffer(float* left, float* right, long n, double* speeds, double* levels,
                                         double rate, long* spreads, long& count) {
  count = 0;
  if (!ready_) return 0;
  n = decimator_.process(left, right, n);
  shelves_[0].process(left, n);
  shelves_[1].process(left, n);
  shelves_[2].process(right, n);
  shelves_[3].process(right, n);
  long spread = 0;
  for (long used = 0; used < n;) {
    bool produced = false;
    CFFTFreqTerp::Result r{0.0, 0.0, spread};
    used += analysis_.AnalyzeBuffer(left + used, right + used, n - used, produced, r);
    if (!produced) break;
    spread = r.spread;
    double level = levelFor(smoothLevelPower(r.meanPower));
    // A carrier this faint reports speed 0 instead of whatever bin happened to peak.
    double frequency = level < 0.005 ? 0.0 : r.frequencyBins;
    // The scaler's reciprocal is the bin that counts as speed 1.0: with 0.125 and equal rates, 8
    // bins.
    speeds[count] = freqScaler_ * (rate / rate_) * frequency;
    levels[count] = level;
    spreads[count] = spread;
    ++count;
  }
  return count;
}
