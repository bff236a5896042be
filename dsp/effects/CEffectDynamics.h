// A gain-riding effect with three presets: 0 an automatic level control, 1 a compressor, 2 a
// look-ahead limiter (the master limiter on the master bus, after the recording tap).
//
// Threads: setparam, start and stop come from the main thread without a lock; every setting
// is a relaxed atomic the audio thread reads once per block, and start's clear is a request
// the audio thread honours before its next block. process runs on the audio thread, in place,
// with no buffer of its own; blocks of any length work.
//
// Parameters: 0 preset, 1 attack ms, 2 release ms, 3 input gain dB, 4 threshold dB, 5 ratio,
// 6 level target dB (automatic mode), 7 hold-off (stored only).
#pragma once

#include <atomic>

#include "dsp/effects/CEffect.h"

class CEffectDynamics : public CEffect {
 public:
  CEffectDynamics(void* owner, QVAudioSignalSource* source);

  void start() override;
  void clear() override;
  void setparam(int parameter, int value) override;
  void process(float (*samples)[2], int frames, float bpm) override;

  // Frames of quiet after which the automatic level control lets the gain return to 1.
  static constexpr int kHoldFrames = 176400;
  // Frames the look-ahead level reads ahead of the frame it scales.
  static constexpr int kLookAheadFrames = 12;

 private:
  void applyPreset(int preset);
  void updateMakeUp();
  void resetState();

  // Settings, written by control threads.
  std::atomic<float> inputGainDb_{0.0f};
  std::atomic<float> inputFactor_{1.0f};
  std::atomic<float> makeUp_{1.0f};
  std::atomic<float> threshold_{0.0f};
  std::atomic<float> ratio_{1.0f};
  std::atomic<float> attackMs_{0.0f};
  std::atomic<float> releaseMs_{0.0f};
  std::atomic<float> holdOff_{15.0f};
  std::atomic<float> levelTargetDb_{0.0f};
  std::atomic<int> automatic_{0};
  std::atomic<int> lookAhead_{0};

  // State, owned by the audio thread.
  float level_ = 0.0f;
  float levelDb_ = 0.0f;
  float previousLeft_ = 0.0f;
  double gainTarget_ = 1.0;
  double lastGainTarget_ = 1.0;
  double currentGain_ = 1.0;
  double multiplier_ = 1.0;
  int holdCounter_ = 0;
};
