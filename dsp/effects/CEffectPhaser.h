// A delay of one channel (the right one): through the strip's dry/wet mix that channel becomes
// a blend of the delayed and the direct signal, 10 to 100 ms apart.
//
// Threads: setparam comes from GUI threads; it stores the knob and asks the audio thread to
// set the delay up again before its next block. clear (and so start) asks it to empty the
// buffer and begin a new first pass, so a restarted effect never replays old audio. The
// buffer is allocated at construction.
// Parameter: 0 the delay knob (0 to 1000: 10 to 100 ms).
#pragma once

#include <atomic>
#include <vector>

#include "dsp/effects/CEffect.h"

class CEffectPhaser : public CEffect {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kMaxDelayMs = 500;
  static constexpr int kBufferFrames = 22050;

  CEffectPhaser(void* owner, QVAudioSignalSource* source);

  void start() override;
  void clear() override;
  int getparam(int parameter) override;
  void setparam(int parameter, int value) override;
  void process(float (*samples)[2], int frames, float bpm) override;

  int delayMs() const { return delayMs_; }

 private:
  void setUp();

  std::atomic<int> knob_{167};
  std::atomic<bool> setupPending_{false};

  // Audio thread (or the constructor).
  int channel_ = 1;
  int delayMs_ = 0;
  int read_ = 0;
  int write_ = -1;
  bool firstPass_ = true;
  std::vector<float> buffer_;
};
