// CTimecodeToneFilter: the filter the simple timecode decoder (CVinylDecode) measures through.
// It takes down what lies below and above the carrier's band (mains hum, rumble, hiss) and
// leaves the carrier's band flat. The decoder is handed one at its construction and owns it;
// the application's is the engine's three-band equaliser (CEqualizerToneFilter, dsp/live), so
// the decoders need nothing from the engine above them.
//
// Threads: start() runs once on the thread that builds the decoder, before the first process();
// process() runs on the audio I/O thread only, and must neither allocate, lock nor wait.
#pragma once

class CTimecodeToneFilter {
 public:
  virtual ~CTimecodeToneFilter() = default;

  // Sets the bands below and above the carrier's to `cutDb` (negative) and starts filtering.
  virtual void start(int cutDb) = 0;
  // Filters `frames` interleaved stereo frames in place.
  virtual void process(float* stereo, int frames) = 0;
};
