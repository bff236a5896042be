/*
 * Builds a decoder with working defaults and runs audio through it, chunk by chunk. Each chunk
 * goes first to the frequency tracker, which yields speeds and levels per hop; the delayed input
 * and those speeds then go to the demodulator, which yields positions. The two work buffers serve
 * both steps in turn, so the tracker must finish before the delay line writes to them. Tracker and
 * delay line keep their state between chunks, which makes the chunk borders invisible to them.
 */
#include "dsp/timecode/MPVT2.h"

#include <algorithm>

#include "dsp/timecode/MPVT2State.h"
#include "dsp/timecode/TimecodeWindows.h"

namespace mpvt2 {

namespace {

// The same bins as generation 0 of the generation table, in use until a generation is set.
constexpr long kDefaultBins[10] = {17, 20, 23, 26, 29, 32, 35, 38, 41, 44};

long processChunk(MPVT2State& s, const float* left, const float* right, long n, double* speedsOut, double* levelsOut,
                  double* positionsOut, long capacity) {
  // The tracker filters its buffers in place, so it gets copies; the delay line below still needs
  // the caller's samples as they came.
  std::copy(left, left + n, s.leftWork.begin());
  std::copy(right, right + n, s.rightWork.begin());
  long hops = 0;
  if (s.trackerBypass) {
    // Without the tracker, a hop is taken as 32 input frames at speed 1.0. One entry more than the
    // hop count is filled, so slot 0 is valid even for a chunk under 32 frames, whose count is
    // raised to 1 below.
    hops = n / 32;
    std::fill(s.hopSpeeds.begin(), s.hopSpeeds.begin() + hops + 1, 1.0);
    std::fill(s.hopLevels.begin(), s.hopLevels.begin() + hops + 1, 1.0);
    std::fill(s.hopBins.begin(), s.hopBins.begin() + hops + 1, 1);
  } else {
    s.freqTracker->ProcessFloatBuffer(s.leftWork.data(), s.rightWork.data(), n, s.hopSpeeds.data(),
                                      s.hopLevels.data(), s.sampleRate, s.hopBins.data(), hops);
  }
  hops = std::max<long>(hops, 1);
  long reported = std::min(hops, capacity);
  // Runs in relative mode and with no output room left as well, so the delay line misses no
  // samples and absolute mode can be switched on at any chunk.
  s.inputDelay->DelayIt(left, right, s.leftWork.data(), s.rightWork.data(), n);
  if (s.absoluteMode && reported >= 1) {
    // The demodulator is told of hops + 1 entries, so the last hop is repeated to fill the extra
    // one.
    s.hopSpeeds[size_t(hops)] = s.hopSpeeds[size_t(hops - 1)];
    s.hopBins[size_t(hops)] = s.hopBins[size_t(hops - 1)];
    long hopSize = s.freqTracker->GetHopSize() << s.freqTracker->GetDecimationStages();
    long groups = 0, produced = 0;
    s.demodulator->DemodSignalAndDecode(s.leftWork.data(), s.rightWork.data(), n, s.hopSpeeds.data(),
                                        s.hopBins.data(), s.sampleRate, hops + 1, hopSize, 32, s.symbolI.data(),
                                        s.symbolQ.data(), groups, s.hopWords.data(), s.hopMetrics.data(),
                                        s.hopPositions.data(), produced);
    // The demodulator may yield fewer positions than there are hops; the last one then repeats.
    // With 64 hops and 60 positions, hops 60 to 63 take position 59.
    for (long i = 0; i < reported; ++i)
      positionsOut[i] = produced == 0 ? -1.0 : s.hopPositions[size_t(std::min(i, produced - 1))];
  } else {
    std::fill(positionsOut, positionsOut + reported, -1.0);
  }
  std::copy(s.hopSpeeds.begin(), s.hopSpeeds.begin() + reported, speedsOut);
  std::copy(s.hopLevels.begin(), s.hopLevels.begin() + reported, levelsOut);
  return reported;
}

}  // namespace

MPVT2State* createNew(int length, double sampleRate) {
  auto* s = new MPVT2State;
  s->sampleRate = sampleRate;
  size_t work = size_t(std::max<long>({long(length), 2048L, MPVT2State::kChunkFrames}));
  s->leftWork.assign(work, 0.0f);
  s->rightWork.assign(work, 0.0f);
  s->freqTracker = std::make_unique<CVinylFreqTrack>(sampleRate, 32, 1, true, 0.125);
  s->freqTracker->SetLoShelfGain(0.0001);
  s->freqTracker->SetLoShelfCutoff(100.0);
  s->freqTracker->SetPowerThreshold(-30.0);
  s->freqTracker->SetSensitivity(2.0);
  // The modulators and bins must be filled before the demodulator is built, because its
  // constructor is handed these arrays.
  timecodewindows::modulatorPair(17, s->cosMod.data(), s->sinMod.data());
  std::copy(std::begin(kDefaultBins), std::end(kDefaultBins), s->specialBins.begin());
  s->demodulator = std::make_unique<CVinylDemodDecode>(512, timecodewindows::hann256(), s->cosMod.data(),
                                                       s->sinMod.data(), 768, 0.25, 2.5, 44100.0, 8, 3, 3, 17, 8,
                                                       10, s->specialBins.data());
  s->demodulator->SetMaxErrMetric(0.2, 0);
  s->demodulator->SetMaxErrMetric(0.6, 1);
  s->inputDelay = std::make_unique<CZinvStereo>(128);
  s->ready = true;
  return s;
}

void destruct(MPVT2State* state) { delete state; }

// Sets how sharply the level switches around the power threshold, and with it where the speed
// drops to 0: about 32 dB below the threshold at 2, about 6 dB at 10. Changing the generation
// keeps this value.
void setCutoffSharpness(MPVT2State* state, double value) { state->freqTracker->SetSensitivity(value); }

void setAbsoluteMode(MPVT2State* state, bool absolute) { state->absoluteMode = absolute; }

long processBuffer(MPVT2State* state, const float* left, const float* right, long n, double* speedsOut,
                   double* levelsOut, double* positionsOut, long* count) {
  if (!state->ready) return 0;
  long capacity = std::max<long>(*count, 0);
  // A chunk never holds more hops than the tracker's or the demodulator's arrays.
  long hopFrames = state->freqTracker->GetHopSize() << state->freqTracker->GetDecimationStages();
  // With hops of 32 frames a chunk is 2048 frames, or 64 hops. The second term takes over at 8
  // frames per hop or fewer, and its margin of 2 leaves room for the repeated last hop.
  long chunk = std::min(MPVT2State::kChunkFrames, (MPVT2State::kPositionCapacity - 2) * std::max(hopFrames, 1L));
  long reported = 0;
  for (long at = 0; at < n; at += chunk) {
    long length = std::min(chunk, n - at);
    // Each chunk writes behind the hops already reported. Once the capacity is used up, later
    // chunks report nothing but still pass through the tracker and the delay line.
    reported += processChunk(*state, left + at, right + at, length, speedsOut + reported, levelsOut + reported,
                             positionsOut + reported, capacity - reported);
  }
  *count = reported;
  return reported;
}

}  // namespace mpvt2

// The C entry points the live inputs call. A test program of the live inputs links their
// stand-in instead of this library (see this folder's CMakeLists.txt), never both.
extern "C" {

// The handle is the state pointer itself, so these functions forward it without a cast or lookup.
MPVT2Handle MPVT2_CreateNew(int length, double sampleRate) {
  return mpvt2::createNew(length, sampleRate);
}
void MPVT2_Destruct(MPVT2Handle handle) { mpvt2::destruct(handle); }
void MPVT2_SetVinylGeneration(MPVT2Handle handle, int generation) {
  mpvt2::setVinylGeneration(handle, generation);
}
void MPVT2_SetCutoffSharpness(MPVT2Handle handle, double value) {
  mpvt2::setCutoffSharpness(handle, value);
}
void MPVT2_SetAbsoluteMode(MPVT2Handle handle, bool absolute) {
  mpvt2::setAbsoluteMode(handle, absolute);
}
long MPVT2_ProcessBuffer(MPVT2Handle handle, const float* left, const float* right, long n,
                                               double* speedsOut, double* levelsOut, double* positionsOut,
                                               long* count) {
  return mpvt2::processBuffer(handle, left, right, n, speedsOut, levelsOut, positionsOut, count);
}

}  // extern "C"
