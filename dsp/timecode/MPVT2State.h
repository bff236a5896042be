// What an MPVT2Handle holds, and the decoder's operations under C++ names (namespace mpvt2):
// the C functions of MPVT2.h forward to these. Tests reach the decoder through these names,
// because the live inputs' tests link a stand-in for the C functions.
//
// Threads: create, destroy and the setters on the thread that builds the owner; process on
// the audio thread only, where it never allocates or locks.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "dsp/timecode/CVinylDemodDecode.h"
#include "dsp/timecode/CVinylFreqTrack.h"
#include "dsp/timecode/CZinvStereo.h"

struct MPVT2State {
  // Input is processed in chunks of this many frames, so that the hop and position arrays
  // below hold every hop of a chunk however long the caller's buffer is.
  static constexpr long kChunkFrames = 2048;
  static constexpr long kHopCapacity = 512;
  static constexpr long kPositionCapacity = 256;

  std::unique_ptr<CVinylFreqTrack> freqTracker;
  std::unique_ptr<CVinylDemodDecode> demodulator;
  std::unique_ptr<CZinvStereo> inputDelay;
  std::array<double, kHopCapacity> hopSpeeds{}, hopLevels{};
  std::array<long, kHopCapacity> hopBins{};
  double sampleRate = 44100.0;
  bool ready = false;
  std::vector<float> leftWork, rightWork;
  std::array<long, CVinylDemodDecode::kMaxSpecialBins> specialBins{};
  std::array<double, 704> symbolI{}, symbolQ{};
  std::array<long, kPositionCapacity> hopWords{};
  std::array<double, kPositionCapacity> hopMetrics{}, hopPositions{};
  std::array<float, 128> cosMod{}, sinMod{};
  bool absoluteMode = true;
  long generation = 0;
  bool trackerBypass = false;
};

namespace mpvt2 {

MPVT2State* createNew(int length, double sampleRate);
void destruct(MPVT2State* state);
void setVinylGeneration(MPVT2State* state, int generation);
void setCutoffSharpness(MPVT2State* state, double value);
void setAbsoluteMode(MPVT2State* state, bool absolute);
long processBuffer(MPVT2State* state, const float* left, const float* right, long n, double* speedsOut,
                   double* levelsOut, double* positionsOut, long* count);

}  // namespace mpvt2
