// A gain-riding effect with three presets: 0 an automatic level control, 1 a compressor, 2 a
// look-ahead limiter (the master limiter on the master bus, after the recording tap).
//
// The level is the louder channel, max(|L|, |R|) after the input gain, so a signal on one
// channel or in anti-phase is caught as surely as a centred one. With look-ahead the limiter
// delays the signal by kLookAheadFrames (0.27 ms) and sets the gain from the frame that far
// ahead; the delay line carries over from block to block, so a peak just after a block edge
// is seen as early as one in the middle of a block. The input gain and the make-up glide
// across a block from their old to their new value.
//
// Threads: setparam, start and stop come from the main thread without a lock; every setting
// is a relaxed atomic the audio thread reads once per block, and start's clear is a request
// the audio thread honours before its next block. process runs on the audio thread, in place;
// its only buffer is the fixed look-ahead delay, so blocks of any length work.
//
// Parameters: 0 preset, 1 attack ms, 2 release ms, 3 input gain dB, 4 threshold dB, 5 ratio,
// 6 level target dB (automatic mode), 7 hold-off (stored only).
#pragma once

#include <atomic>

#include "dsp/BlockRamp.h"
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
  // Frames the look-ahead level reads ahead of the frame it scales: the limiter's latency.
  static constexpr int kLookAheadFrames = 12;

 private:
  void applyPreset(int preset);
  void updateMakeUp();
  void resetState();
  // The settings as one block reads them.
  struct BlockSettings {
    float threshold, ratio, levelTargetDb;
    double levelTarget, attackFrames, releaseFrames;
    bool automatic, lookAhead, zeroCrossingAttack;
  };
  BlockSettings readSettings() const;
  void detectLevel(float loudest, bool lookAhead);
  void followTarget(BlockSettings const& s);
  void moveGain(float left, BlockSettings const& s);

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
  // The look-ahead delay: the last kLookAheadFrames input frames, oldest at delayPos_.
  float delay_[kLookAheadFrames][2] = {};
  int delayPos_ = 0;
  BlockRamp inputRamp_{1.0f};
  BlockRamp outputRamp_{1.0f};
};
