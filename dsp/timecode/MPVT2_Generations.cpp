/*
 * Holds the settings of the ten timecode media and applies one set to an existing decoder. A valid
 * number swaps the delay line, then sets up and clears the tracker and the demodulator, so nothing
 * heard under the former medium carries over. Processing returns 0 hops while the ready flag is
 * down. The swap allocates, so it belongs on the control thread.
 */
#include <algorithm>

#include "dsp/timecode/MPVT2State.h"
#include "dsp/timecode/TimecodeWindows.h"

namespace mpvt2 {

namespace {

constexpr int kLeave = -1;  // a switch the generation leaves as it was

// Stages and hop go together: 16 << 1 and 32 << 0 both make 32 input frames per hop, the length
// the tracker bypass assumes. Stages may not exceed the 1 that createNew allows, or the tracker
// refuses the hop and median along with them. Rows 7 and 8 list the same bins in opposite order,
// so keep each list's order.
struct Generation {
  long delay;
  long stages, hop, median;
  bool useMedian;
  double freqScaler, shelfCutoffHz;
  long modulatorBin;
  long binCount;
  long bins[CVinylDemodDecode::kMaxSpecialBins];
  int reversed, xorBits, interleaved, fixedAmplitude;
  long constellation, kind, relax, bitWidth;
  bool parity;
  long deciStages, targetFFT;
  double freshLimit, medianLimit, minResample, maxResample;
  long spread;
  int bypass;
};

// One row per timecode medium. Generation 9's fifth bin continues its step of -3.
const Generation kGenerations[10] = {
    {256, 1, 16, 5, true, 0.125, 100, 17, 10, {17, 20, 23, 26, 29, 32, 35, 38, 41, 44}, 0, 0, 1, kLeave,
     8, 3, 3, 17, false, 1, 512, 0.2, 0.6, 0.25, 2.5, 2, 0},
    {256, 1, 16, 5, true, 1.0 / 9.0, 100, 18, 10, {18, 21, 24, 27, 30, 33, 36, 39, 42, 45}, 0, 0, 1, kLeave,
     8, 3, 3, 17, false, 1, 512, 0.2, 0.6, 0.25, 2.5, 2, 0},
    {256, 1, 16, 3, true, 1.0 / 12.0, 200, 16, 10, {2, 5, 8, 16, 19, 22, 25, 28, 31, 34}, 0, 0, 1, kLeave,
     8, 3, 3, 17, false, 1, 512, 0.2, 0.6, 0.25, 2.5, 2, 0},
    {128, 0, 32, 3, false, 1.0 / 7.0, 250, 20, 11, {2, 5, 8, 11, 17, 20, 23, 26, 30, 33, 36}, 0, 0, 1, kLeave,
     8, 4, 2, 18, true, 1, 512, 0.45, 0.9, 0.25, 2.5, 2, 0},
    {128, 0, 32, 3, false, 1.0 / 7.0, 250, 20, 11, {2, 5, 8, 11, 17, 20, 23, 26, 30, 33, 36}, 1, 0, 1, kLeave,
     8, 4, 2, 18, true, 1, 512, 0.45, 0.9, 0.25, 2.5, 2, 0},
    {128, 0, 32, 5, false, 1.0 / 14.0, 200, 20, 8, {2, 5, 8, 11, 17, 20, 23, 26}, 0, 0, 1, 1,
     16, 4, 2, 20, true, 0, 256, 0.2, 0.6, 0.4, 2.0, 2, 0},
    {128, 0, 32, 3, false, 1.0 / 111.0, 250, 231, 5, {231, 234, 237, 240, 243}, 0, 0, 0, 1,
     16, 4, 2, 11, true, 1, 512, 0.45, 0.9, 0.25, 2.5, 3, 1},
    {128, 0, 32, 3, false, 2.0 / 3.0, 250, 21, 8, {27, 24, 21, 18, 12, 9, 6, 3}, 1, 0, 0, 0,
     8, 5, 2, 18, true, 1, 512, 0.45, 0.9, 0.25, 2.5, 3, kLeave},
    {128, 0, 32, 3, false, 2.0 / 3.0, 250, 21, 8, {3, 6, 9, 12, 18, 21, 24, 27}, 1, 0, 1, kLeave,
     8, 5, 2, 18, true, 1, 512, 0.45, 0.9, 0.25, 2.5, 3, kLeave},
    {128, 0, 32, 3, false, 1.0 / 111.0, 250, 234, 5, {231, 228, 225, 222, 219}, 0, 0, 0, kLeave,
     16, 4, 2, 8, true, 1, 512, 0.45, 0.9, 0.25, 2.5, 3, kLeave},
};

// The stage count comes first because the shelf cutoff is computed from the decimated rate.
// Clearing comes last, so no filter or median history from the old settings reaches the first new
// hop.
void configureTracker(MPVT2State& s, const Generation& g) {
  CVinylFreqTrack& t = *s.freqTracker;
  t.SetDecimationStagesHopSizeFiltLengUseMedi(g.stages, g.hop, g.median, g.useMedian);
  t.SetFreqScaler(g.freqScaler);
  t.SetLoShelfCutoff(g.shelfCutoffHz);
  t.ClearState();
}

void configureDemodulator(MPVT2State& s, const Generation& g) {
  CVinylDemodDecode& d = *s.demodulator;
  timecodewindows::modulatorPair(g.modulatorBin, s.cosMod.data(), s.sinMod.data());
  d.SetWindowedDotProd(s.cosMod.data(), s.sinMod.data());
  // Only the first binCount entries are replaced; older ones may remain behind them, so the count
  // must always go along with the array.
  std::copy(g.bins, g.bins + g.binCount, s.specialBins.begin());
  d.SetSpecialBins(g.binCount, s.specialBins.data());
  d.SetBitReversed(g.reversed != 0);
  d.SetBitXOR(g.xorBits != 0);
  d.SetBitInterleaved(g.interleaved != 0);
  if (g.fixedAmplitude != kLeave) d.SetFixedAmplitude(g.fixedAmplitude != 0);
  d.SetTCMConstellationAndStateSize(g.constellation, g.kind);
  d.SetTCMRelaxPeriod(g.relax);
  d.SetTCMBitWidth(g.bitWidth);
  d.SetParityCheck(g.parity);
  d.SetDeciNumStages(g.deciStages);
  d.SetTargetFFTSize(g.targetFFT);
  d.SetMaxErrMetric(g.freshLimit, 0);
  d.SetMaxErrMetric(g.medianLimit, 1);
  d.SetMinMaxResampRatio(g.minResample, g.maxResample);
  d.SetBinSpreadLimit(g.spread);
  // Reset only after every setting is in place, so decoding starts afresh under the new ones.
  d.ClearState();
  d.SetDemodState(0);
}

}  // namespace

void setVinylGeneration(MPVT2State* state, int generation) {
  state->ready = false;
  // A number outside 0 to 9 keeps the current generation and all its settings.
  if (generation >= 0 && generation <= 9) {
    const Generation& g = kGenerations[generation];
    state->generation = generation;
    state->inputDelay = std::make_unique<CZinvStereo>(g.delay);
    configureTracker(*state, g);
    configureDemodulator(*state, g);
    // A row marked kLeave inherits the switch, so the outcome depends on the generation before: 9
    // on a new decoder uses the tracker, but 9 straight after 6 stays bypassed.
    if (g.bypass != kLeave) state->trackerBypass = g.bypass != 0;
  }
  state->ready = true;
}

}  // namespace mpvt2
