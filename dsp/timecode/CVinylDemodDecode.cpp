/*
 * Input hops run through the resampler and a first decimator into the symbol store, then through a
 * second decimator into one detector per channel, whose powers feed the bump finders. When the
 * left channel's finder completes a group, a frame is cut from the store and decoded. Two members
 * tie the stages together: heldBack_ counts stored samples the detectors have not reached yet, and
 * demodState_ carries the playing direction in its sign and the lock progress in its size. A bad
 * hop or a reversal clears both along with the signal history.
 */
#include "dsp/timecode/CVinylDemodDecode.h"

#include <algorithm>
#include <cmath>

#include "dsp/timecode/C16QAMTCM.h"
#include "dsp/timecode/C8PSKTCM.h"
#include "dsp/timecode/CTable_TCM.h"

namespace {

// The symbol store: the bump detectors' span of spectra plus room for the longest hop.
long symbolDelayLength(long bumpLength) { return bumpLength * 256 + 2048; }

}  // namespace

// Configuration goes through the public setters, so their clamping and table checks hold here too.
// The store is sized once from bumpLength: 8 gives 8 * 256 + 2048 = 4096.
CVinylDemodDecode::CVinylDemodDecode(long targetFFT, const float* hann256, const float* cosMod, const float* sinMod,
                                     long maxBlock, double minResample, double maxResample, double rate,
                                     long constellation, long kind, long relaxPeriod, long bitWidth,
                                     long bumpLength, long specialBinCount, const long* specialBins)
    : targetFFT_(targetFFT),
      symbolDelay_(symbolDelayLength(bumpLength)),
      minResample_(minResample),
      maxResample_(maxResample),
      rateReference_(rate),
      maxBlock_(maxBlock),
      relaxPeriod_(relaxPeriod),
      bitWidth_(bitWidth) {
  std::copy(hann256, hann256 + 256, window_.begin());
  SetWindowedDotProd(cosMod, sinMod);
  for (auto& bump : bumps_) bump.setLength(int(bumpLength));
  SetDeciNumStages(1);
  SetSpecialBins(specialBinCount, specialBins);
  SetTCMConstellationAndStateSize(constellation, kind);
  // The resampler can stretch a hop up to the largest ratio.
  workL_.assign(size_t(double(maxBlock) * 4.0 + 16.0), 0.0f);
  workR_.assign(workL_.size(), 0.0f);
}

// Drops the signal history but leaves demodState_, the last position and the smoothed error
// metric; callers that lose lock zero demodState_ themselves. heldBack_ must fall with the store,
// since it measures a distance inside it.
void CVinylDemodDecode::ClearState() {
  symbolDelay_.ClearState();
  heldBack_ = 0;
  for (auto& d : detectors_) d.clear();
  for (auto& b : bumps_) b.clear();
  resampler_.clear();
  for (auto& d : decimators_) d.clear();
  positionMedian_.clear();
}

void CVinylDemodDecode::SetWindowedDotProd(const float* cosMod, const float* sinMod) {
  for (auto& d : detectors_) d.setModulators(cosMod, sinMod);
}

// Limit 0 accepts a word outright, limit 1 accepts it only with the median's support (see
// acceptWord); another index is ignored.
void CVinylDemodDecode::SetMaxErrMetric(double value, long which) {
  if (which == 0 || which == 1) limits_[size_t(which)] = value;
}

// Entries past the new count keep their old values, which is harmless because readers stop at
// specialBinCount_.
void CVinylDemodDecode::SetSpecialBins(long count, const long* bins) {
  specialBinCount_ = std::clamp<long>(count, 0, kMaxSpecialBins);
  for (long i = 0; i < specialBinCount_; ++i) specialBins_[size_t(i)] = bins[i];
}

void CVinylDemodDecode::SetMinMaxResampRatio(double minRatio, double maxRatio) {
  minResample_ = minRatio;
  maxResample_ = std::min(maxRatio, 4.0);  // the work buffers stretch a hop by up to 4
}

// The old code goes first, so an unsupported pair leaves none and runDetectors then skips
// decoding. The pair is recorded even on failure, and symbol forming reads it.
bool CVinylDemodDecode::SetTCMConstellationAndStateSize(long constellation, long kind) {
  trellis_.reset();
  constellation_ = constellation;
  kind_ = kind;
  if (constellation == 8 && (kind == 3 || kind == 4)) trellis_ = std::make_unique<C8PSKTCM>(int(kind));
  if (constellation == 8 && kind == 5) trellis_ = std::make_unique<CTable_TCM>(CTable_TCM::eightPskSixteenStates());
  if (constellation == 16 && (kind == 3 || kind == 4)) trellis_ = std::make_unique<C16QAMTCM>(int(kind));
  // The 64-state 16-QAM table code has no consistent table: no code is kept for it.
  if (trellis_ && !trellis_->GetStatus()) trellis_.reset();
  return trellis_ != nullptr;
}

void CVinylDemodDecode::resetHop(long h, long* hopWords, double* hopMetrics, double* hopPositions) {
  hopWords[h] = kNoWord;
  hopMetrics[h] = kNoMetric;
  hopPositions[h] = -1.0;
}

long CVinylDemodDecode::DemodSignalAndDecode(const float* left, const float* right, long n, const double* hopSpeeds,
                                             const long* hopSpreads, double rate, long hopCount, long hopSize,
                                             long symbolStep, double* symbolI, double* symbolQ,
                                             long& decodedGroups, long* hopWords, double* hopMetrics,
                                             double* hopPositions, long& consumedHops) {
  // Clamping keeps a resampled hop within the work buffers. The length check below uses the
  // clamped size: with maxBlock_ 1000, one hop of 2000 for n = 2000 returns -1.
  hopSize = std::min(hopSize, maxBlock_);
  consumedHops = 0;
  decodedGroups = 0;
  if (hopSize <= 0 || symbolStep < 2 || hopCount * hopSize < n) return -1;
  long h = 0;
  for (long at = 0; at < n; at += hopSize, ++h) {
    long length = std::min(hopSize, n - at);
    // Done before any test, so a hop that is skipped or decodes nothing still reports the "none"
    // values.
    resetHop(h, hopWords, hopMetrics, hopPositions);
    double speed = hopSpeeds[h];
    double ratio = std::fabs(speed * rateReference_ / rate);
    // The negated range test also rejects a NaN ratio. Such a hop never reaches the store, so the
    // history before it would no longer join up with what follows and is cleared.
    if (!(ratio >= minResample_ && ratio <= maxResample_) || hopSpreads[h] > spreadLimit_) {
      if (demodState_ != 0) ClearState();
      demodState_ = 0;
      continue;
    }
    long direction = speed > 0.0 ? 1 : -1;
    // Opposite signs mean the record turned round; symbols gathered in the other direction cannot
    // complete a group in this one.
    if (demodState_ * direction < 0) {
      ClearState();
      demodState_ = 0;
    }
    if (demodState_ == 0) demodState_ = direction;
    // At speed 2.0 with rate equal to rateReference_, ratio is 2.0 and the resampler gets 0.5.
    long m = resampler_.process(left + at, right + at, length, 1.0 / ratio, workL_.data(), workR_.data());
    m = decimators_[0].process(workL_.data(), workR_.data(), m);
    symbolDelay_.StoreIt(workL_.data(), workR_.data(), m);
    // Must count the first decimator's output, before m is replaced by the second's smaller count.
    heldBack_ += m;
    m = decimators_[1].process(workL_.data(), workR_.data(), m);
    bool accepted = false;
    runDetectors(m, symbolStep, speed, symbolI, symbolQ, decodedGroups, accepted);
    if (accepted) {
      hopWords[h] = lastWord_;
      hopMetrics[h] = lastMetric_;
      hopPositions[h] = lastPosition_;
    }
  }
  consumedHops = h;
  return 0;
}

void CVinylDemodDecode::runDetectors(long samples, long symbolStep, double speed, double* symbolI, double* symbolQ,
                                     long& decodedGroups, bool& accepted) {
  // The detectors see half as many samples as the store holds, so the symbol step is halved for
  // them; symbolStep below 2 would make it 0 and is refused earlier.
  int step = int(symbolStep / 2);
  for (long i = 0; i < samples; ++i) {
    double powerL = 0.0, powerR = 0.0;
    bool due = detectors_[0].add(workL_[size_t(i)], step, powerL);
    // Both detectors advance by the same step, so the left one's due flag serves for both
    // channels.
    detectors_[1].add(workR_[size_t(i)], step, powerR);
    // One detector sample stands for two stored ones.
    heldBack_ -= 2;
    if (!due) continue;
    bool group = bumps_[0].BumpBinPhase(powerL);
    bumps_[1].BumpBinPhase(powerR);
    if (!group) continue;
    // Lock starts at 1 or -1 on the first good hop and moves one step per group. Forwards, the
    // first group makes it 2 and is not decoded; the second makes it 3 and is.
    if (speed > 0.0 && demodState_ < 3) ++demodState_;
    if (speed < 0.0 && demodState_ > -3) --demodState_;
    if (std::labs(demodState_) < 3 || !trellis_) continue;
    // Symbols of each group go to their own slot of the caller's arrays (64 groups of 11).
    long slot = (decodedGroups % 64) * kMaxSpecialBins;
    decodeFrame(symbolStep, speed, symbolI + slot, symbolQ + slot, accepted);
    // Counts decoded frames whether or not their word was accepted; frame 64 reuses slot 0.
    ++decodedGroups;
  }
}
