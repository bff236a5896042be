// A scripted stand-in for both timecode decoders (the C interface of dsp/timecode/MPVT2.h and
// CVinylDecode), linked into the tests in place of the real decoders. Tests fill the script,
// run a live input, and read what the decoders were asked. Test thread only; reset() between
// tests. A test executable that reaches the live inputs only through another library must
// call reset() itself, which is what makes the linker take this stand-in.
#pragma once

#include <deque>
#include <vector>

namespace timecodedouble {

struct Hop {
  double speed;
  double level;
  double position;  // -1: none decoded
};

struct SimpleReading {
  double speed;
  int position;  // becomes CVinylDecode::position; the old one moves to previousPosition
};

struct State {
  // Timecode-vinyl decoder: what it was set up with and asked.
  int created = 0;
  int destroyed = 0;
  int createdLength = 0;
  double createdRate = 0.0;
  int generation = -1;
  double sharpness = 0.0;
  bool absolute = false;
  long lastFrames = 0;
  long lastCapacity = 0;
  float lastLeft = 0.0f, lastRight = 0.0f;  // the final frame of the last buffer
  // Every call reports these hops, up to the capacity it is given.
  std::vector<Hop> hops;

  // Simple decoder: one reading per process call, in order; the last one repeats.
  std::deque<SimpleReading> readings;
  int simpleCalls = 0;
  int simpleFrames = 0;
};

State& state();
void reset();

}  // namespace timecodedouble
