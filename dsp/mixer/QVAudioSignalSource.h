// QVAudioSignalSource: what the mixer reads audio from (decks, samplers, the pre-listen
// player, live inputs, channel strips, which wrap another source).
//
// Threads: BeforeGetSamples and GetSamples run on the audio I/O thread only, once per block:
// first BeforeGetSamples(0) on every channel in channel order, then (1), then (2), and only
// then GetSamples on each channel. The tempo, position and length getters are also read from
// GUI threads. Ownership: the application owns every source; the mixer and the strips hold
// plain pointers and never delete one.
//
// Engine audio is interleaved stereo float at 44100 Hz; positions and lengths are frames.
#pragma once

class QVAudioSignalSource {
 public:
  virtual ~QVAudioSignalSource() = default;

  // Writes exactly `frames` frames (2 x frames floats), silence when there is nothing to play,
  // and advances by that much. The engine never asks for more than 4410 frames at once.
  virtual void GetSamples(float* samples, int frames) = 0;
  virtual void GetSamplesShort(short* samples, int frames) = 0;
  virtual float GetCurrentBPM() = 0;  // 0 when there is no tempo
  virtual int GetCurrentPos() = 0;
  virtual int GetLength() = 0;
  virtual void BeforeGetSamples(int pass) = 0;

  // Mix points for automatic mixing; only the pre-listen player keeps them.
  virtual void SetMixInPoint(double) {}
  virtual void SetMixOutPoint(double) {}
  virtual void SetMixInPointFrames(int) {}
  virtual void SetMixOutPointFrames(int) {}
  virtual double GetMixInPoint() { return 0.0; }
  virtual double GetMixOutPoint() { return -1.0; }  // -1: none
  virtual int GetMixInPointFrames() { return 0; }
  virtual int GetMixOutPointFrames() { return -1; }
};
