// A generation-4 timecode signal of our own, for tests and benchmarks: a complex carrier at
// the tracker's nominal bin (left cos, right sin, 7 cycles per 256 samples) and, per frame of
// 512 samples, the position word encoded by the 16-state 8-PSK trellis code into 11 symbols,
// each carried as a tone pair at one of the demodulator's special bins whose left/right phase
// difference is the symbol's angle. Symbol s sits at the special bin listed s-th from the end;
// every other frame turns all tones by half a cycle so that the frame boundaries show in the
// detectors' power. Played at any speed, either direction, by evaluating the signal at the
// record's running position (no resampling).
//
// Threads: any one thread; rendering allocates nothing.
#pragma once

#include <array>
#include <cstdint>

#include "dsp/timecode/C8PSKTCM.h"

class CTimecodeGenerator {
 public:
  static constexpr int kFrameSamples = 512;
  static constexpr int kSymbols = 11;

  // `startFrame`: the record position (timecode frames) of the first sample.
  explicit CTimecodeGenerator(double startFrame);

  // n samples per channel at `speed` (1.0 nominal, negative backwards), times `gain`.
  void render(float* left, float* right, long n, double speed, double gain = 1.0);
  // The record position (frames) of the next sample.
  double position() const { return nominalSample_ / kFrameSamples; }

  // The 18 channel bits of a 17-bit position: parity, reversal and interleaving as the
  // demodulator undoes them for generation 4.
  static uint64_t channelWord(int64_t position);

 private:
  void prepareFrame(int64_t frame);

  C8PSKTCM code_{4};
  double nominalSample_;
  int64_t preparedFrame_ = INT64_MIN;
  std::array<double, kSymbols> symbolPhase_{};  // by special bin index
  std::array<double, kSymbols> commonPhase_{};
};
