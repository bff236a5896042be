// A tempo-synced amplitude modulator: mode 0 pulses both channels together ("Beat Waw"),
// mode 1 pans between them ("Autopan"). The rate is a number of beats from the speed knob and
// follows the tempo handed in with every block.
//
// Threads: setparam comes from GUI threads as relaxed stores that process reads once per
// block; clear (and so start) is a request the audio thread honours before its next block.
// Parameters: 0 mode (0 or 1; other values change nothing), 1 speed (0 to 1000).
#pragma once

#include <atomic>

#include "dsp/effects/CEffect.h"

class CEffectAmplitudes : public CEffect {
 public:
  CEffectAmplitudes(void* owner, QVAudioSignalSource* source);

  void start() override;
  void clear() override;
  int getparam(int parameter) override;
  void setparam(int parameter, int value) override;
  void process(float (*samples)[2], int frames, float bpm) override;

 private:
  std::atomic<int> mode_{0};
  std::atomic<int> speed_{500};

  // Audio thread.
  int counter_ = -1;        // frames since the phase was last folded in
  double phase_ = 0.0;      // radians, kept within one turn
  float lastTempo_ = 0.0f;  // the tempo the counter runs at
  double lastBeats_ = 0.0;  // and the beats
};
