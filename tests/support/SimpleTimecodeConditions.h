// The simple timecode decoder played our own timecode signal under the listening conditions
// its tests and benchmark share: speeds forwards and backwards, noise, wow, level steps and
// silence. Each run starts and ends in the quiet carrier between two frames, so every frame
// it passes is whole.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/SimpleTimecodeSignal.h"

class CTimecodeToneFilter;

namespace simpletimecode {

struct Condition {
  std::string name;
  Playing playing;
};

// Speeds 0.5, 0.92, 1.0, 1.08 and 1.5 forwards and backwards; noise 40 and 20 dB down, wow of
// 1 % at 0.5 Hz and level steps, each forwards and backwards at normal speed; silence.
std::vector<Condition> standardConditions();

struct Outcome {
  double seconds = 0.0;           // of audio played
  double meanSpeedError = 0.0;    // |measured - played| / |played|, over the measured blocks
  double maxSpeedError = 0.0;
  double meanAbsSpeed = 0.0;      // what silence reports instead of an error
  double rightDirection = 0.0;    // share of blocks whose speed has the played sign
  int framesPassed = 0;           // whole frames the run went through
  int decoded = 0;                // positions read (each new reading of the decoder)
  int invalid = 0;                // readings of -1
  int wrong = 0;                  // readings more than 1 off the frame being played
  double decodeSeconds = 0.0;     // time spent in the decoder
};

// Plays `mediumFrames` frames' worth of the medium at the condition's speed in blocks of
// `blockFrames` (silence plays as long as normal speed would) and scores a decoder built on
// `toneFilter`.
Outcome run(Condition const& condition, int mediumFrames, int blockFrames,
            std::unique_ptr<CTimecodeToneFilter> toneFilter);

void printTableHeader(std::FILE* out);
void printTableRow(std::FILE* out, Condition const& condition, Outcome const& outcome);

}  // namespace simpletimecode
