// A multi-tap echo with feedback and cross-feed between the channels ("Echo"), in two
// presets: 0 three fixed taps from knob 1, 1 one tempo-synced tap of half a beat, one beat or
// two beats. Each channel has a 2 s line; the taps are read with a two-point smoothing.
//
// Threads: setparam comes from GUI threads. It stores the preset and the knobs (relaxed
// atomics), captures the source's tempo, and asks the audio thread to set the preset up again
// before its next block (which empties the lines, as every setting does). clear (and so
// start) is likewise a request. The lines are allocated at construction.
// Parameters: 0 preset (0 or 1; others set nothing up), 1 and 2 the knobs (0 to 1000).
#pragma once

#include <atomic>
#include <vector>

#include "dsp/effects/CEffect.h"

class CEffectReverbs : public CEffect {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kMaxDelayMs = 2000;
  static constexpr int kLineFrames = kSampleRate * kMaxDelayMs / 1000;  // 88200
  static constexpr int kMaxTaps = 10;

  struct TEcho {
    int delay;   // ms
    float gain;  // percent
  };

  CEffectReverbs(void* owner, QVAudioSignalSource* source);

  void start() override;
  void clear() override;
  int getparam(int parameter) override;
  void setparam(int parameter, int value) override;
  void process(float (*samples)[2], int frames, float bpm) override;

  // Sets the echo up (levels in percent) and empties the lines; refuses more than kMaxTaps
  // taps. Delays above kMaxDelayMs are capped, and the cap is written back into `echoes`.
  // Runs on the thread that processes, or before processing starts.
  bool SetEffectParams(int in, int cross, int wet, int feedback, int taps, TEcho* echoes);

  // The set-up as it stands, for tests.
  int tapCount() const { return tapCount_; }
  int tapFrames(int tap) const { return (kLineFrames - readPos_[tap] + write_) % kLineFrames; }
  float tapGain(int tap) const { return gain_[tap]; }
  float feedback() const { return feedback_; }

 private:
  void setUpPreset();

  std::atomic<int> preset_{0};
  std::atomic<int> knob1_{500};
  std::atomic<int> knob2_{500};
  std::atomic<float> syncTempo_{120.0f};
  std::atomic<bool> setupPending_{false};

  // Audio thread (or the constructor).
  int tapCount_ = 0;
  int readPos_[kMaxTaps] = {};
  float gain_[kMaxTaps] = {};
  float in_ = 1.0f, cross_ = 0.5f, wet_ = 0.5f, feedback_ = 0.0f;
  std::vector<float> left_, right_;
  float echoL_ = 0.0f, echoR_ = 0.0f;
  int write_ = 0;
};
