/*
 * Both decoders answer from one shared State and write what they were asked into it. MPVT2 handles
 * carry nothing of their own, so two of them alive at once share one record. CVinylDecode also
 * moves the scripted position through its own position and previousPosition.
 */
#include "tests/support/TimecodeDecoderDouble.h"

#include <algorithm>

#include "dsp/timecode/CTimecodeToneFilter.h"
#include "dsp/timecode/CVinylDecode.h"
#include "dsp/timecode/MPVT2.h"

namespace timecodedouble {

State& state() {
  static State s;
  return s;
}

void reset() { state() = State{}; }

}  // namespace timecodedouble

struct MPVT2State {
  int unused = 0;
};

using timecodedouble::state;

MPVT2Handle MPVT2_CreateNew(int length, double sampleRate) {
  ++state().created;
  state().createdLength = length;
  state().createdRate = sampleRate;
  return new MPVT2State;
}

void MPVT2_Destruct(MPVT2Handle handle) {
  ++state().destroyed;
  delete handle;
}

void MPVT2_SetVinylGeneration(MPVT2Handle, int generation) { state().generation = generation; }
void MPVT2_SetCutoffSharpness(MPVT2Handle, double value) { state().sharpness = value; }
void MPVT2_SetAbsoluteMode(MPVT2Handle, bool absolute) { state().absolute = absolute; }

long MPVT2_ProcessBuffer(MPVT2Handle, const float* left, const float* right, long n, double* speedsOut,
                         double* levelsOut, double* positionsOut, long* count) {
  auto& s = state();
  s.lastFrames = n;
  s.lastCapacity = *count;
  // An empty buffer has no final frame to index, so lastLeft and lastRight keep the earlier
  // values.
  if (n > 0) {
    s.lastLeft = left[n - 1];
    s.lastRight = right[n - 1];
  }
  // With 3 hops scripted and a capacity of 2, two are written and *count comes back as 2.
  long reported = std::min<long>(*count, static_cast<long>(s.hops.size()));
  for (long i = 0; i < reported; ++i) {
    speedsOut[i] = s.hops[i].speed;
    levelsOut[i] = s.hops[i].level;
    positionsOut[i] = s.hops[i].position;
  }
  *count = reported;
  return reported;
}

struct CVinylDecode::State {};

CVinylDecode::CVinylDecode(std::unique_ptr<CTimecodeToneFilter>) {}
CVinylDecode::~CVinylDecode() = default;

double CVinylDecode::process(float*, int frames) {
  auto& s = state();
  ++s.simpleCalls;
  s.simpleFrames = frames;
  // Without a script the call is still counted, and position and previousPosition stay as they
  // were.
  if (s.readings.empty()) return 0.0;
  timecodedouble::SimpleReading r = s.readings.front();
  if (s.readings.size() > 1) s.readings.pop_front();
  previousPosition = position;
  position = r.position;
  return r.speed;
}
