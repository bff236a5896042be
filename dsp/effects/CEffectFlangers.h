// A modulated delay line with feedback in six presets: three tempo-synced flangers (0 to 2),
// a free-running tremolo (3), "Robot Delay" (4) and a wide free flanger (5). A triangle sweep
// moves a fractional tap between two bounds of a 250 ms line per channel.
//
// Threads: setparam comes from GUI threads. It stores the preset and the knobs (relaxed
// atomics), captures the source's tempo for the tempo-synced presets, and records what must
// be redone: a preset set-up (which empties the delay lines) or a new sweep step. The audio
// thread applies those at the start of its next block, so nothing it is reading is rewritten
// under it. The lines are allocated at construction.
// Parameters: 0 preset (0 to 5; other values are only stored), 1 and 2 the knobs (0 to 1000).
#pragma once

#include <atomic>
#include <vector>

#include "dsp/BlockRamp.h"
#include "dsp/effects/CEffect.h"

class CEffectFlangers : public CEffect {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kMaxDelayMs = 250;
  static constexpr int kLineFrames = kSampleRate * kMaxDelayMs / 1000;  // 11025

  CEffectFlangers(void* owner, QVAudioSignalSource* source);

  void start() override;
  void clear() override;
  int getparam(int parameter) override;
  void setparam(int parameter, int value) override;
  void process(float (*samples)[2], int frames, float bpm) override;

  // Sets the effect up (levels in percent, delay in ms, depth in ms, initial step x 1000) and
  // empties the lines. The feedback follows knob 2 for presets 0 to 3; `feedback` (percent)
  // serves the presets that have none of their own. Runs on the thread that processes, or
  // before processing starts.
  void SetEffectParams(int dry, int wet, int feedback, int delay, float depth, float value);

  // The sweep as it stands, for tests: bounds and position in samples, step per frame.
  int lo() const { return lo_; }
  int hi() const { return hi_; }
  double sweepPosition() const { return D_; }
  double sweepStep() const { return s_; }

 private:
  void applyPreset(int preset);
  // SetEffectParams for a preset the caller has read once: the set-up, its feedback and its
  // sweep all follow that one preset, whatever a control thread stores meanwhile.
  void setUp(int preset, int dry, int wet, int feedback, int delay, float depth, float value);
  void applySweepStep(int preset);
  float presetFeedback(int preset, int feedbackPercent) const;
  void emptyLines();

  std::atomic<int> preset_{0};
  std::atomic<int> knob1_{1000};
  std::atomic<int> knob2_{500};
  std::atomic<float> syncTempo_{120.0f};
  std::atomic<bool> presetPending_{false};
  std::atomic<bool> stepPending_{false};
  std::atomic<bool> feedbackPending_{false};

  // Audio thread (or the constructor).
  float dry_ = 0.0f, wet_ = 0.0f, feedback_ = 0.0f;
  BlockRamp feedbackRamp_{0.0f};  // a knob-2 change glides across the block
  int delayMs_ = 0;
  std::vector<float> left_, right_;
  int write_ = 0, read_ = 0, previousRead_ = 0;
  int lo_ = 0, hi_ = 0;
  double D_ = 0.0, s_ = 0.0;
};
